// The .Call entry points: the batch functions over each column of a numeric
// vector or matrix, and the streams of zarn.hpp behind external pointers.
//
// R's numbers are doubles (or ints); each is rounded to binary32 by a C
// cast, as a host passes its values, and each result widened back exactly.
// Errors are raised with Rf_error only where no C++ object with a
// destructor is alive: it unwinds by longjmp, which runs no destructors.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <zarn.hpp>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

namespace {

using c_function = decltype(Zarn_Avg_Vel);

// A NaN by its bits, which holds whatever floating-point flags R or the
// user's ~/.R/Makevars compile this file with (-ffinite-math-only would
// make std::isnan always false).
inline bool is_gap(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7FFFFFFFu) > 0x7F800000u;
}

// The value of element j of an integer or double vector, as binary32; an
// integer NA is a gap (NaN), as a double NA is.
inline float element(SEXP x, R_xlen_t j) {
    if (TYPEOF(x) == INTSXP) {
        const int v = INTEGER(x)[j];
        return v == NA_INTEGER ? NAN : static_cast<float>(v);
    }
    return static_cast<float>(REAL(x)[j]);
}

// A computed value as R gets it: every NaN the library writes is
// 0x7FC00000, which widens to R's NaN (not NA).
inline double widen(float v) { return static_cast<double>(v); }

// The checks of R/checks.R once more, for a direct .Call of an entry point
// (zarn:::C_zarn_batch, ...): an argument of another type, length or range
// is an error naming it, never a read past a vector or an undefined
// conversion. Each raises its error before any C++ object is made.

// NaN (and so NA) by its bits, whatever the floating-point flags.
inline bool is_nan_double(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

// A single integer or double, not NA or NaN, as a double; else an error.
double number_arg(SEXP v, const char* entry, const char* name) {
    if (TYPEOF(v) == INTSXP && XLENGTH(v) == 1 && INTEGER(v)[0] != NA_INTEGER) return INTEGER(v)[0];
    if (TYPEOF(v) == REALSXP && XLENGTH(v) == 1 && !is_nan_double(REAL(v)[0])) return REAL(v)[0];
    Rf_error("%s: '%s' must be a single number, not NA", entry, name);
}

// A whole number in low ... high.
std::int64_t whole_arg(SEXP v, const char* entry, const char* name, double low, double high) {
    const double d = number_arg(v, entry, name);
    if (!(d >= low && d <= high && d == std::trunc(d)))
        Rf_error("%s: '%s' must be a whole number in %.0f ... %.0f", entry, name, low, high);
    return static_cast<std::int64_t>(d);
}

// TRUE or FALSE.
bool flag_arg(SEXP v, const char* entry, const char* name) {
    if (TYPEOF(v) != LGLSXP || XLENGTH(v) != 1 || LOGICAL(v)[0] == NA_LOGICAL)
        Rf_error("%s: '%s' must be TRUE or FALSE", entry, name);
    return LOGICAL(v)[0] == TRUE;
}

// An integer or double vector, or a matrix of them.
void series_arg(SEXP x, const char* entry) {
    if (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP)
        Rf_error("%s: 'x' must be an integer or double vector or matrix", entry);
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    if (!Rf_isNull(dim) && (TYPEOF(dim) != INTSXP || XLENGTH(dim) > 2))
        Rf_error("%s: 'x' must have at most two dimensions", entry);
}

// What bars without a value get: NA, a number, or the marker itself (NULL).
double fill_value(SEXP empty, const char* entry) {
    if (Rf_isNull(empty)) return static_cast<double>(Empty_Value);
    if (TYPEOF(empty) != REALSXP || XLENGTH(empty) != 1)
        Rf_error("%s: 'empty' must be a single double (NA, a number) or NULL", entry);
    return REAL(empty)[0];
}

constexpr double max_length = 1073741823.0;  // 2^30 - 1
constexpr double max_smooth = 2147483647.0;  // 2^31 - 1

// One column: the function over the series (without its gaps unless they
// propagate), the bars before `first` of what it computed given `fill`.
void column(c_function* f, SEXP x, R_xlen_t offset, int rows, int length, int smooth,
            bool propagate, std::int64_t first, double fill, float* in, float* out,
            double* result) {
    int kept = 0;
    for (int j = 0; j < rows; ++j) {
        const float v = element(x, offset + j);
        if (propagate || !is_gap(v)) in[kept++] = v;
    }
    f(in, length, smooth, kept, out);
    if (kept == rows) {  // no gap left out: bar for bar
        for (int j = 0; j < rows; ++j) result[offset + j] = j < first ? fill : widen(out[j]);
        return;
    }
    int k = 0;
    for (int j = 0; j < rows; ++j) {
        // By position, not by value: a computed bar may hold the marker's bits.
        if (!propagate && is_gap(element(x, offset + j))) {
            result[offset + j] = fill;
        } else {
            result[offset + j] = k < first ? fill : widen(out[k]);
            ++k;
        }
    }
}

}  // namespace

extern "C" {

// x: an integer or double vector or matrix (checked in R); which: 0 for the
// velocity, 1 for the acceleration; first: the first bar with a value.
// Returns a double vector with all the attributes of x (dim, dimnames,
// names, class, index, tsp, ...).
SEXP zarn_batch(SEXP x, SEXP which, SEXP length, SEXP smooth, SEXP propagate, SEXP first,
                SEXP empty) {
    const char* entry = "zarn_batch";
    series_arg(x, entry);
    c_function* f = whole_arg(which, entry, "which", 0, 1) == 0 ? Zarn_Avg_Vel : Zarn_Avg_Acc;
    const int len = static_cast<int>(whole_arg(length, entry, "length", 1, max_length));
    const int sm = static_cast<int>(whole_arg(smooth, entry, "smooth", 1, max_smooth));
    const bool prop = flag_arg(propagate, entry, "propagate");
    const std::int64_t from = whole_arg(first, entry, "first", 0, INT_MAX);
    const double fill = fill_value(empty, entry);
    const R_xlen_t n = XLENGTH(x);
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    const R_xlen_t rows = Rf_isNull(dim) ? n : INTEGER(dim)[0];
    const R_xlen_t columns = rows == 0 ? 0 : n / rows;
    if (rows > INT_MAX) Rf_error("'x' has %.0f bars; the library takes at most 2^31 - 1", double(rows));

    SEXP result = PROTECT(Rf_allocVector(REALSXP, n));
    SHALLOW_DUPLICATE_ATTRIB(result, x);
    // R_alloc'd: freed when the call returns, or when an error unwinds it.
    float* in = reinterpret_cast<float*>(R_alloc(rows ? rows : 1, sizeof(float)));
    float* out = reinterpret_cast<float*>(R_alloc(rows ? rows : 1, sizeof(float)));
    for (R_xlen_t c = 0; c < columns; ++c)
        column(f, x, c * rows, static_cast<int>(rows), len, sm, prop, from, fill, in, out,
               REAL(result));
    UNPROTECT(1);
    return result;
}

}  // extern "C"

namespace {

// A stream of either kind, fed under the propagate policy: the R side's
// gaps are handled here, so that whether a bar has a value is known by
// position (how many bars have entered), never from the value.
//
// zarn.hpp's streams take their whole window when made, O(length) at
// once; here they are made only when the bars fed need them, the bars
// before that kept as they come, so that a stream costs memory in
// proportion to the bars it has seen and a long look-back is not a large
// allocation up front.
struct stream {
    bool acceleration;
    bool seed_empty;
    bool skip;  // gaps left out; otherwise fed on (the R side refuses them under "error")
    int length;
    int smooth;
    std::int64_t bars = 0;
    std::vector<float> early;  // the bars fed before the zarn.hpp stream is made
    std::unique_ptr<zarn::vel_stream> vel;
    std::unique_ptr<zarn::acc_stream> acc;

    bool made() const { return vel || acc; }

    float update_made(float v) { return acceleration ? acc->update(v) : vel->update(v); }

    // Takes every allocation that `entering` more bars need; false when the
    // memory cannot be had, with the stream as it was. Feeding then
    // allocates nothing.
    bool prepare(std::int64_t entering) {
        if (made()) return true;
        try {
            if (bars + entering <= length) {
                early.reserve(static_cast<std::size_t>(bars + entering));
                return true;
            }
            if (acceleration)
                acc.reset(new zarn::acc_stream(length, smooth, zarn::gaps::propagate));
            else
                vel.reset(new zarn::vel_stream(length, smooth, zarn::gaps::propagate));
        } catch (const std::exception&) {
            acc.reset();
            vel.reset();
            return false;
        }
        for (float v : early) update_made(v);  // bars before the first value: no results
        std::vector<float>().swap(early);
        return true;
    }

    // The newest bar enters; its result (meaningful where has_value()).
    float feed(float v) {
        ++bars;
        if (made()) return update_made(v);
        early.push_back(v);  // within the room prepare() made
        return Empty_Value;
    }

    // Whether the bar that has just entered has a value.
    bool has_value() const {
        if (acceleration) return bars > 2 * static_cast<std::int64_t>(length) + 1;
        return bars > length + (seed_empty ? 1 : 0);
    }

    void reset() {
        bars = 0;
        std::vector<float>().swap(early);
        if (acc) acc->reset();
        if (vel) vel->reset();
    }
};

void finalize(SEXP pointer) {
    delete static_cast<stream*>(R_ExternalPtrAddr(pointer));
    R_ClearExternalPtr(pointer);
}

// A stream's pointer carries this tag: another external pointer is not one.
SEXP stream_tag() { return Rf_install("zarn_stream"); }

stream* get(SEXP pointer) {
    if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrTag(pointer) != stream_tag())
        Rf_error("not a zarn stream");
    if (R_ExternalPtrAddr(pointer) == nullptr)
        Rf_error("this stream no longer exists (a stream saved and loaded again, or copied "
                 "from another session, is empty): make a new one");
    return static_cast<stream*>(R_ExternalPtrAddr(pointer));
}

}  // namespace

extern "C" {

SEXP zarn_stream_new(SEXP acceleration, SEXP length, SEXP smooth, SEXP skip, SEXP seed_empty) {
    const char* entry = "zarn_stream_new";
    const bool acc = flag_arg(acceleration, entry, "acceleration");
    const int len = static_cast<int>(whole_arg(length, entry, "length", 1, max_length));
    const int sm = static_cast<int>(whole_arg(smooth, entry, "smooth", 1, max_smooth));
    const bool skipping = flag_arg(skip, entry, "skip");
    const bool seeded_empty = flag_arg(seed_empty, entry, "seed_empty");
    // The pointer and its finalizer first, so that nothing leaks if R
    // cannot allocate them.
    SEXP pointer = PROTECT(R_MakeExternalPtr(nullptr, stream_tag(), R_NilValue));
    R_RegisterCFinalizerEx(pointer, finalize, TRUE);
    stream* s = new (std::nothrow) stream{acc, seeded_empty, skipping, len, sm};
    if (s == nullptr) Rf_error("cannot allocate a stream");
    R_SetExternalPtrAddr(pointer, s);
    UNPROTECT(1);
    return pointer;
}

// Feeds the values of x in turn; their results. Under the error policy the
// R side has refused a gap before any value enters.
SEXP zarn_stream_update(SEXP pointer, SEXP x, SEXP empty) {
    const char* entry = "zarn_stream_update";
    stream* s = get(pointer);
    series_arg(x, entry);
    const double fill = fill_value(empty, entry);
    const R_xlen_t n = XLENGTH(x);
    std::int64_t entering = 0;
    for (R_xlen_t j = 0; j < n; ++j)
        if (!(s->skip && is_gap(element(x, j)))) ++entering;
    SEXP result = PROTECT(Rf_allocVector(REALSXP, n));
    if (!s->prepare(entering))
        Rf_error("cannot allocate the window of a stream of length %d", s->length);
    double* out = REAL(result);
    for (R_xlen_t j = 0; j < n; ++j) {
        const float v = element(x, j);
        if (s->skip && is_gap(v)) {
            out[j] = fill;  // left out: the state stays as it was
            continue;
        }
        const float r = s->feed(v);
        out[j] = s->has_value() ? widen(r) : fill;
    }
    UNPROTECT(1);
    return result;
}

SEXP zarn_stream_bars(SEXP pointer) { return Rf_ScalarReal(double(get(pointer)->bars)); }

SEXP zarn_stream_reset(SEXP pointer) {
    get(pointer)->reset();
    return R_NilValue;
}

static const R_CallMethodDef call_methods[] = {
    {"zarn_batch", (DL_FUNC)&zarn_batch, 7},
    {"zarn_stream_new", (DL_FUNC)&zarn_stream_new, 5},
    {"zarn_stream_update", (DL_FUNC)&zarn_stream_update, 3},
    {"zarn_stream_bars", (DL_FUNC)&zarn_stream_bars, 1},
    {"zarn_stream_reset", (DL_FUNC)&zarn_stream_reset, 1},
    {nullptr, nullptr, 0}};

void R_init_zarn(DllInfo* info) {
    R_registerRoutines(info, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}

}  // extern "C"
