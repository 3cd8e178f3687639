// The .Call entry points: the engine's batch calls (zarn_engine.h) over
// each column of a numeric vector or matrix, and its streams behind
// external pointers. The engine holds the gap policies, the limits and the
// streams; this file checks what R's types need, moves R's numbers in and
// out, and turns the engine's statuses into R conditions for the user's
// call.
//
// R's numbers are doubles (or ints); each is rounded to binary32 by a C
// cast, as a host passes its values, and each result widened back exactly.
// Bars without a value come from the engine as `no_value` below and become
// the user's `empty`.
//
// Errors are raised by longjmp (Rf_errorcall, stop()), which runs no
// destructors: nothing here holds a C++ object with one. Scratch memory is
// the result vector itself, so an error leaves nothing to free.
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <zarn_engine.h>
#include <zarn_fenv.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZARN_R_SSE2 1
#endif

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

namespace {

// The engine's `empty` for R: a quiet NaN with a payload (the low bits of
// R's NA, 1954). The engine writes every NaN it computes as 0x7FC00000 and
// `empty` as given, so these bits mark a bar without a value and nothing
// else.
constexpr std::uint32_t no_value_bits = 0x7FC007A2u;

inline std::uint32_t bits_of(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline float float_of(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// What bars without a value become: `value`, or with `raw` the engine's
// `empty` widened as it is (the library's marker, for empty = NULL).
struct fill {
    double value;
    bool raw;
    std::uint32_t marker;  // the bits of the engine's `empty`
};

// ------------------------------------------------------------ conditions

// An error of class `cls` (then "error", "condition") for the user's
// call, with an optional field `bar`.
[[noreturn]] void signal(const char* cls, SEXP call, const char* text, double bar = NAN) {
    const bool with_bar = !std::isnan(bar);
    SEXP cond = PROTECT(Rf_allocVector(VECSXP, with_bar ? 3 : 2));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, with_bar ? 3 : 2));
    SET_VECTOR_ELT(cond, 0, Rf_mkString(text));
    SET_STRING_ELT(names, 0, Rf_mkChar("message"));
    SET_VECTOR_ELT(cond, 1, call);
    SET_STRING_ELT(names, 1, Rf_mkChar("call"));
    if (with_bar) {
        SET_VECTOR_ELT(cond, 2, Rf_ScalarReal(bar));
        SET_STRING_ELT(names, 2, Rf_mkChar("bar"));
    }
    Rf_setAttrib(cond, R_NamesSymbol, names);
    SEXP classes = PROTECT(Rf_allocVector(STRSXP, 3));
    SET_STRING_ELT(classes, 0, Rf_mkChar(cls));
    SET_STRING_ELT(classes, 1, Rf_mkChar("error"));
    SET_STRING_ELT(classes, 2, Rf_mkChar("condition"));
    Rf_setAttrib(cond, R_ClassSymbol, classes);
    SEXP stop = PROTECT(Rf_lang2(Rf_install("stop"), cond));
    Rf_eval(stop, R_BaseEnv);
    Rf_error("%s", text);  // not reached: stop() does not return
}

// A plain error (simpleError) for the user's call, printf-style.
[[noreturn]] void stop_for(SEXP call, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
[[noreturn]] void stop_for(SEXP call, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Rf_errorcall(call, "%s", text);
}

// A failed engine call as R's error: the argument errors as plain errors
// (the engine's text names the argument), the rest with a class of their
// own. Gaps are the callers' (they know where the bar is).
[[noreturn]] void engine_error(int status, SEXP call, const char* prefix = "") {
    char text[512];
    std::snprintf(text, sizeof text, "%s%s", prefix, zarn_last_error());
    switch (status) {
    case ZARN_E_MEMORY: signal("zarn_memory_error", call, text);
    case ZARN_E_BUSY: signal("zarn_busy_error", call, text);
    case ZARN_E_STATE:
    case ZARN_E_VERSION: signal("zarn_state_error", call, text);
    default: Rf_errorcall(call, "%s", text);
    }
}

// ------------------------------------------------------------- arguments

// How a value that is not what an argument takes is described.
const char* describe(SEXP v, char* buffer, std::size_t size) {
    if ((TYPEOF(v) == REALSXP || TYPEOF(v) == INTSXP) && !OBJECT(v)) {
        if (XLENGTH(v) == 0) return "an empty vector";
        if (XLENGTH(v) > 1) {
            std::snprintf(buffer, size, "%.0f numbers", static_cast<double>(XLENGTH(v)));
            return buffer;
        }
    }
    if (Rf_isVectorAtomic(v) && XLENGTH(v) == 1 && !OBJECT(v)) {
        const bool na = (TYPEOF(v) == LGLSXP && LOGICAL(v)[0] == NA_LOGICAL) ||
                        (TYPEOF(v) == STRSXP && STRING_ELT(v, 0) == NA_STRING);
        if (na) return "NA";
        if (TYPEOF(v) == STRSXP) {
            std::snprintf(buffer, size, "\"%.100s\"", Rf_translateCharUTF8(STRING_ELT(v, 0)));
            return buffer;
        }
    }
    SEXP klass = Rf_getAttrib(v, R_ClassSymbol);
    const char* name;
    if (TYPEOF(klass) == STRSXP && XLENGTH(klass) > 0) {
        name = Rf_translateCharUTF8(STRING_ELT(klass, 0));
    } else {
        switch (TYPEOF(v)) {  // the implicit class, as class() gives it
        case REALSXP: name = "numeric"; break;
        case CLOSXP:
        case BUILTINSXP:
        case SPECIALSXP: name = "function"; break;
        case LANGSXP: name = "call"; break;
        case SYMSXP: name = "name"; break;
        default: name = Rf_type2char(TYPEOF(v));
        }
    }
    std::snprintf(buffer, size, "an object of class \"%.100s\"", name);
    return buffer;
}

// length or smooth: a whole number, which the engine checks for its range.
// A number beyond int is out of every range; it is refused here, in the
// engine's words, since it cannot be passed on.
int whole(SEXP v, const char* name, long long largest, SEXP call) {
    char what[160];
    if ((TYPEOF(v) != REALSXP && TYPEOF(v) != INTSXP) || OBJECT(v) || XLENGTH(v) != 1)
        stop_for(call, "'%s' must be a whole number, not %s", name, describe(v, what, sizeof what));
    if (TYPEOF(v) == INTSXP) {
        if (INTEGER(v)[0] == NA_INTEGER) stop_for(call, "'%s' must be a whole number, not NA", name);
        return INTEGER(v)[0];
    }
    const double d = REAL(v)[0];
    if (std::isnan(d)) stop_for(call, "'%s' must be a whole number, not NA", name);
    if (std::isfinite(d) && d != std::trunc(d))
        stop_for(call, "'%s' must be a whole number, not %.15g", name, d);
    if (!(d >= INT_MIN && d <= INT_MAX)) {
        if (std::isinf(d))
            stop_for(call, "%s %sInf is outside 1 ... %lld", name, d < 0 ? "-" : "", largest);
        stop_for(call, "%s %.15g is outside 1 ... %lld", name, d, largest);
    }
    return static_cast<int>(d);
}

// One of `choices` by exact or partial name, as match.arg() takes it; the
// default (the whole vector of choices, in order) is the first.
int choice(SEXP v, const char* name, const char* const* choices, int n, SEXP call) {
    if (TYPEOF(v) == STRSXP && XLENGTH(v) == n) {
        bool whole_default = true;
        for (int i = 0; i < n && whole_default; ++i)
            whole_default = STRING_ELT(v, i) != NA_STRING &&
                            std::strcmp(CHAR(STRING_ELT(v, i)), choices[i]) == 0;
        if (whole_default) return 0;
    }
    if (TYPEOF(v) == STRSXP && XLENGTH(v) == 1 && STRING_ELT(v, 0) != NA_STRING) {
        const char* s = CHAR(STRING_ELT(v, 0));
        const std::size_t len = std::strlen(s);
        int found = -1, matches = 0;
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(s, choices[i]) == 0) return i;
            if (len > 0 && std::strncmp(s, choices[i], len) == 0) {
                found = i;
                ++matches;
            }
        }
        if (matches == 1) return found;
    }
    char list[160] = "";
    for (int i = 0; i < n; ++i) {
        std::strcat(list, i ? ", \"" : "\"");
        std::strcat(list, choices[i]);
        std::strcat(list, "\"");
    }
    char what[160];
    stop_for(call, "'%s' must be one of %s, not %s", name, list, describe(v, what, sizeof what));
}

// The R order of the gap policies (the first is the default), as engine codes.
const char* const gap_names[] = {"skip", "propagate", "error"};
const int gap_codes[] = {ZARN_GAPS_SKIP, ZARN_GAPS_PROPAGATE, ZARN_GAPS_ERROR};
const char* const seed_names[] = {"value", "empty"};
const int seed_codes[] = {ZARN_SEED_VALUE, ZARN_SEED_EMPTY};

int gaps_code(SEXP v, SEXP call) { return gap_codes[choice(v, "gaps", gap_names, 3, call)]; }
int seed_code(SEXP v, SEXP call) { return seed_codes[choice(v, "seed", seed_names, 2, call)]; }

// empty: NA, a number, or NULL for the library's marker.
fill fill_arg(SEXP v, SEXP call) {
    if (Rf_isNull(v)) return {0.0, true, bits_of(Empty_Value)};
    const int type = TYPEOF(v);
    const bool scalar =
        !OBJECT(v) && (type == LGLSXP || type == INTSXP || type == REALSXP) && XLENGTH(v) == 1;
    if (scalar) {
        if (TYPEOF(v) == REALSXP) return {REAL(v)[0], false, no_value_bits};
        if (TYPEOF(v) == INTSXP)
            return {INTEGER(v)[0] == NA_INTEGER ? NA_REAL : INTEGER(v)[0], false, no_value_bits};
        if (LOGICAL(v)[0] == NA_LOGICAL) return {NA_REAL, false, no_value_bits};
    }
    stop_for(call, "'empty' must be NA, a single number, or NULL for the library's marker");
}

bool flag_arg(SEXP v, const char* name, SEXP call) {
    if (TYPEOF(v) != LGLSXP || XLENGTH(v) != 1 || LOGICAL(v)[0] == NA_LOGICAL)
        stop_for(call, "'%s' must be TRUE or FALSE", name);
    return LOGICAL(v)[0] == TRUE;
}

// An internal argument, which the package's R code gives: an int in [lo, hi].
int internal_int(SEXP v, const char* name, int lo, int hi) {
    if (TYPEOF(v) != INTSXP || XLENGTH(v) != 1 || INTEGER(v)[0] < lo || INTEGER(v)[0] > hi)
        Rf_error("internal argument '%s' must be an int in %d ... %d", name, lo, hi);
    return INTEGER(v)[0];
}

// Numbers as the engine takes them: ints or doubles, a vector or a matrix,
// of any class that says it is numeric (not factors, dates, ...).
bool is_series(SEXP x) {
    if (TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) return false;
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    if (!Rf_isNull(dim) && XLENGTH(dim) > 2) return false;
    if (!OBJECT(x)) return true;
    SEXP test = PROTECT(Rf_lang2(Rf_install("is.numeric"), x));
    const bool numeric = Rf_asLogical(Rf_eval(test, R_BaseEnv)) == TRUE;
    UNPROTECT(1);
    return numeric;
}

void check_series(SEXP x, SEXP call) {
    if (is_series(x)) return;
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    char what[160];
    if (!Rf_isNull(dim) && XLENGTH(dim) > 2)
        std::snprintf(what, sizeof what, "an array of %d dimensions", static_cast<int>(XLENGTH(dim)));
    else
        describe(x, what, sizeof what);
    stop_for(call, "'x' must be a numeric vector, matrix, data frame, ts, zoo or xts object, not %s",
             what);
}

// --------------------------------------------------------- moving values

// n values of x from `from` as binary32, into out; an integer NA is a gap
// (NaN), as a double NA is. The pointer is read once.
// The conversions between R's doubles and the engine's floats run in the
// defined arithmetic, as the engine's own calls do: in a process whose
// mode flushes subnormals (a module linked with -ffast-math loaded into R)
// a C cast here would flush them before the engine could see them. They
// call nothing of R's, so the guard's destructor always runs.
struct defined_arithmetic {
    zarn_fp_env env;
    defined_arithmetic() { zarn_fp_enter(&env); }
    ~defined_arithmetic() { zarn_fp_leave(&env); }
    defined_arithmetic(const defined_arithmetic&) = delete;
    defined_arithmetic& operator=(const defined_arithmetic&) = delete;
};

void to_float(SEXP x, R_xlen_t from, R_xlen_t n, float* out) {
    const defined_arithmetic mode;
    if (TYPEOF(x) == REALSXP) {
        const double* p = REAL_RO(x) + from;
        R_xlen_t j = 0;
#if defined(ZARN_R_SSE2)
        // The same rounding as the cast (cvtpd2ps is cvtsd2ss by two).
        for (; j + 4 <= n; j += 4) {
            const __m128 lo = _mm_cvtpd_ps(_mm_loadu_pd(p + j)), hi = _mm_cvtpd_ps(_mm_loadu_pd(p + j + 2));
            _mm_storeu_ps(out + j, _mm_movelh_ps(lo, hi));
        }
#endif
        for (; j < n; ++j) out[j] = static_cast<float>(p[j]);
    } else {
        const int* p = INTEGER_RO(x) + from;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (R_xlen_t j = 0; j < n; ++j) out[j] = p[j] == NA_INTEGER ? nan : static_cast<float>(p[j]);
    }
}

// The float values at src widened into the doubles at dst, where src lies
// in the second half of dst's 8n bytes (the scratch of an R result): each
// block is read before it is written, and a block's doubles cover only
// floats already read. The barriers keep the compiler from moving a load
// of the floats past a store of the doubles that share their memory.
void widen(const float* src, double* dst, R_xlen_t n, const fill& f) {
    const defined_arithmetic mode;
    constexpr R_xlen_t block = 256;
    float values[block];
#if defined(ZARN_R_SSE2)
    const __m128i marker = _mm_set1_epi32(static_cast<int>(f.marker));
    const __m128d value = _mm_set1_pd(f.value);
#endif
    for (R_xlen_t b = 0; b < n; b += block) {
        const R_xlen_t m = n - b < block ? n - b : block;
        std::memcpy(values, src + b, static_cast<std::size_t>(m) * sizeof(float));
#if defined(__GNUC__)
        __asm__ __volatile__("" ::: "memory");
#endif
        double* out = dst + b;
        R_xlen_t j = 0;
#if defined(ZARN_R_SSE2)
        // Four at a time: the cast's widening (cvtps2pd), and where the
        // float's bits are the marker's, the user's value instead.
        for (; j + 4 <= m; j += 4) {
            const __m128 v = _mm_loadu_ps(values + j);
            __m128d lo = _mm_cvtps_pd(v), hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
            if (!f.raw) {
                const __m128 is = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(v), marker));
                const __m128d is_lo = _mm_castps_pd(_mm_unpacklo_ps(is, is));
                const __m128d is_hi = _mm_castps_pd(_mm_unpackhi_ps(is, is));
                lo = _mm_or_pd(_mm_and_pd(is_lo, value), _mm_andnot_pd(is_lo, lo));
                hi = _mm_or_pd(_mm_and_pd(is_hi, value), _mm_andnot_pd(is_hi, hi));
            }
            _mm_storeu_pd(out + j, lo);
            _mm_storeu_pd(out + j + 2, hi);
        }
#endif
        if (f.raw) {
            for (; j < m; ++j) out[j] = static_cast<double>(values[j]);
        } else {
            for (; j < m; ++j)
                out[j] = bits_of(values[j]) == f.marker ? f.value : static_cast<double>(values[j]);
        }
#if defined(__GNUC__)
        __asm__ __volatile__("" ::: "memory");
#endif
    }
}

// Where the floats of an R result's n doubles go: its second half.
inline float* second_half(double* p, R_xlen_t n) { return reinterpret_cast<float*>(p) + n; }

// -------------------------------------------------------------- names

// "<name>.<suffix>" as a CHARSXP.
SEXP suffixed(SEXP name, const char* suffix) {
    const char* base = name == NA_STRING ? "NA" : Rf_translateCharUTF8(name);
    const std::size_t size = std::strlen(base) + std::strlen(suffix) + 2;
    char* text = R_alloc(size, 1);
    std::snprintf(text, size, "%s.%s", base, suffix);
    return Rf_mkCharCE(text, CE_UTF8);
}

// The result's column names: `suffix` for a single column, "<column>.<suffix>"
// for several named ones (unnamed ones stay unnamed).
void name_columns(SEXP result, const char* suffix) {
    SEXP dim = Rf_getAttrib(result, R_DimSymbol);
    if (Rf_isNull(dim) || XLENGTH(dim) != 2) return;
    const int columns = INTEGER(dim)[1];
    SEXP old = Rf_getAttrib(result, R_DimNamesSymbol);
    SEXP old_columns = Rf_isNull(old) ? R_NilValue : VECTOR_ELT(old, 1);
    if (columns != 1 && Rf_isNull(old_columns)) return;
    SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
    if (!Rf_isNull(old)) {
        SET_VECTOR_ELT(dimnames, 0, VECTOR_ELT(old, 0));
        Rf_setAttrib(dimnames, R_NamesSymbol, Rf_getAttrib(old, R_NamesSymbol));
    }
    SEXP names = PROTECT(Rf_allocVector(STRSXP, columns));
    for (int c = 0; c < columns; ++c)
        SET_STRING_ELT(names, c,
                       columns == 1 ? Rf_mkChar(suffix) : suffixed(STRING_ELT(old_columns, c), suffix));
    SET_VECTOR_ELT(dimnames, 1, names);
    Rf_setAttrib(result, R_DimNamesSymbol, dimnames);
    UNPROTECT(2);
}

// -------------------------------------------------------------- batch

// The gap error of a batch call, written by the R side (which knows how
// to name a bar: its time, name or row).
[[noreturn]] void batch_gap(SEXP x, R_xlen_t bar, R_xlen_t column, SEXP call, SEXP frame) {
    SEXP ns = PROTECT(R_FindNamespace(Rf_mkString("zarn")));
    // The call quoted: an argument of a call evaluated here is evaluated.
    SEXP quoted = PROTECT(Rf_lang2(Rf_install("quote"), call));
    SEXP stop = PROTECT(Rf_lang6(Rf_install("gap_stop"), x, Rf_ScalarReal(static_cast<double>(bar)),
                                 Rf_ScalarReal(static_cast<double>(column)), quoted, frame));
    Rf_eval(stop, ns);
    Rf_error("gap at bar %.0f", static_cast<double>(bar));  // not reached
}

const char* const suffixes[] = {"avg_vel", "avg_acc"};

}  // namespace

extern "C" {

// x: a numeric vector or matrix; kind: 0 velocity, 1 acceleration, 2 both;
// then the user's arguments as given; call: the user's call, for the
// errors; frame: for a data frame's column, list(row labels, " of column
// 'name'") for the gap error, else NULL.
// Kinds 0 and 1 return a double vector with all the attributes of x (dim,
// dimnames, names, class, index, tsp, ...), its columns named for the
// result unless keep_names. Kind 2 returns a plain matrix, two columns
// (velocity, acceleration) for each column of x, named, with x's row
// names (or names); the R side gives it x's class.
SEXP zarn_r_batch(SEXP x, SEXP kind_arg, SEXP length_arg, SEXP smooth_arg, SEXP gaps_arg,
                  SEXP seed_arg, SEXP empty_arg, SEXP keep_names_arg, SEXP call, SEXP frame) {
    const int kind = internal_int(kind_arg, "kind", 0, 2);
    if (!Rf_isNull(frame) && (TYPEOF(frame) != VECSXP || XLENGTH(frame) != 2))
        Rf_error("internal argument 'frame' must be NULL or a list of 2");
    const int length = whole(length_arg, "length", ZARN_MAX_LENGTH, call);
    const int smooth = whole(smooth_arg, "smooth", ZARN_MAX_SMOOTH, call);
    const int gaps = gaps_code(gaps_arg, call);
    const int seed = seed_code(seed_arg, call);
    const fill f = fill_arg(empty_arg, call);
    const bool keep_names = flag_arg(keep_names_arg, "keep_names", call);
    const float empty = float_of(f.marker);
    // The settings, checked by the engine before anything is allocated.
    const int checked =
        kind == 2 ? zarn_batch_vel_acc(nullptr, 0, length, smooth, gaps, seed, empty, nullptr, nullptr)
                  : zarn_batch(kind, nullptr, 0, length, smooth, gaps, seed, empty, nullptr);
    if (checked != ZARN_OK) engine_error(checked, call);
    check_series(x, call);

    const R_xlen_t n = XLENGTH(x);
    // A matrix's columns; a vector or a 1-d array is one series.
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    const bool matrix = !Rf_isNull(dim) && XLENGTH(dim) == 2;
    const R_xlen_t rows = matrix ? INTEGER(dim)[0] : n;
    const R_xlen_t columns = matrix ? INTEGER(dim)[1] : 1;
    const int outputs = kind == 2 ? 2 : 1;
    SEXP result = PROTECT(Rf_allocVector(REALSXP, n * outputs));
    double* out = REAL(result);
    for (R_xlen_t c = 0; c < columns; ++c) {
        double* at = out + c * rows * outputs;
        int status;
        if (kind == 2) {
            // Input floats, then each series' floats in the second half of
            // its doubles: velocity doubles at [0, rows), acceleration's at
            // [rows, 2 rows).
            float* input = reinterpret_cast<float*>(at);
            float* vel = second_half(at, rows);
            float* acc = second_half(at + rows, rows);
            to_float(x, c * rows, rows, input);
            status = zarn_batch_vel_acc(input, static_cast<size_t>(rows), length, smooth, gaps, seed, empty,
                                        vel, acc);
            if (status == ZARN_OK) {
                widen(vel, at, rows, f);
                widen(acc, at + rows, rows, f);
            }
        } else {
            float* input = reinterpret_cast<float*>(at);
            float* output = second_half(at, rows);
            to_float(x, c * rows, rows, input);
            status = zarn_batch(kind, input, static_cast<size_t>(rows), length, smooth, gaps, seed, empty,
                                output);
            if (status == ZARN_OK) widen(output, at, rows, f);
        }
        if (status == ZARN_E_GAP)
            batch_gap(x, static_cast<R_xlen_t>(zarn_last_error_index()) + 1, c + 1, call, frame);
        if (status != ZARN_OK) engine_error(status, call, "'x': ");
    }

    if (kind != 2) {
        SHALLOW_DUPLICATE_ATTRIB(result, x);
        if (!keep_names) name_columns(result, suffixes[kind]);
        UNPROTECT(1);
        return result;
    }
    SEXP shape = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(shape)[0] = static_cast<int>(rows);
    INTEGER(shape)[1] = static_cast<int>(2 * columns);
    Rf_setAttrib(result, R_DimSymbol, shape);
    SEXP old = matrix ? Rf_getAttrib(x, R_DimNamesSymbol) : R_NilValue;
    SEXP old_columns = Rf_isNull(old) ? R_NilValue : VECTOR_ELT(old, 1);
    SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(dimnames, 0, !matrix ? Rf_getAttrib(x, R_NamesSymbol)
                                        : (Rf_isNull(old) ? R_NilValue : VECTOR_ELT(old, 0)));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2 * columns));
    for (R_xlen_t c = 0; c < columns; ++c) {
        for (int k = 0; k < 2; ++k) {
            SEXP name;
            if (columns == 1) {
                name = Rf_mkChar(suffixes[k]);
            } else if (!Rf_isNull(old_columns)) {
                name = suffixed(STRING_ELT(old_columns, c), suffixes[k]);
            } else {
                char text[48];
                std::snprintf(text, sizeof text, "%s.%.0f", suffixes[k], static_cast<double>(c + 1));
                name = Rf_mkChar(text);
            }
            SET_STRING_ELT(names, 2 * c + k, name);
        }
    }
    SET_VECTOR_ELT(dimnames, 1, names);
    Rf_setAttrib(result, R_DimNamesSymbol, dimnames);
    UNPROTECT(4);
    return result;
}

}  // extern "C"

// ------------------------------------------------------------- streams

namespace {

struct r_stream {
    zarn_stream* stream;
    fill f;
    int kind;
};

void finalize(SEXP pointer) {
    auto* s = static_cast<r_stream*>(R_ExternalPtrAddr(pointer));
    if (s == nullptr) return;
    zarn_stream_free(s->stream);
    R_Free(s);
    R_ClearExternalPtr(pointer);
}

// A stream's pointer carries this tag: another external pointer (another
// package's, given to an internal entry point) is not one.
SEXP stream_tag() { return Rf_install("zarn_stream"); }

r_stream* get(SEXP pointer) {
    if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrTag(pointer) != stream_tag())
        Rf_error("not a zarn stream");
    if (R_ExternalPtrAddr(pointer) == nullptr)
        Rf_error("this stream no longer exists (a stream saved and loaded again, or copied "
                 "from another session, is empty): make a new one, or carry its state with "
                 "save() and load_stream()");
    return static_cast<r_stream*>(R_ExternalPtrAddr(pointer));
}

// A new external pointer owning an r_stream (stream still null), finalized
// whatever happens next.
SEXP new_pointer(const fill& f, int kind) {
    SEXP pointer = PROTECT(R_MakeExternalPtr(nullptr, stream_tag(), R_NilValue));
    R_RegisterCFinalizerEx(pointer, finalize, TRUE);
    auto* s = R_Calloc(1, r_stream);
    s->stream = nullptr;
    s->f = f;
    s->kind = kind;
    R_SetExternalPtrAddr(pointer, s);
    UNPROTECT(1);
    return pointer;
}

// Values to feed: numbers, a vector or a single column.
void check_values(SEXP x, SEXP call) {
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    if (!is_series(x) || (!Rf_isNull(dim) && XLENGTH(dim) == 2 && INTEGER(dim)[1] != 1))
        stop_for(call, "'x' must be numeric values: a vector, or a single column");
}

// A gap refused under gaps = "error": value `value` of x, as bar `bar` of
// the stream (both from 1).
[[noreturn]] void stream_gap(double bar, R_xlen_t value, SEXP call) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "gap (NA or NaN) at bar %.0f of the stream (value %.0f of 'x'); use gaps = \"skip\" "
                  "to leave gaps out, or gaps = \"propagate\"",
                  bar, static_cast<double>(value));
    signal("zarn_gap_error", call, text, bar);
}

// The result of feeding (or previewing) x: x's attributes, its column
// named for the stream's indicator.
void shape_like(SEXP result, SEXP x, int kind) {
    SHALLOW_DUPLICATE_ATTRIB(result, x);
    name_columns(result, suffixes[kind]);
}

SEXP info_list(const zarn_stream_info& info) {
    const char* names[] = {"kind", "length", "smooth", "gaps", "seed", "fed", "taken", "ready", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, Rf_mkString(info.kind == ZARN_ACCELERATION ? "acceleration" : "velocity"));
    SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(info.length));
    SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(info.smooth));
    const char* gaps = info.gaps == ZARN_GAPS_SKIP    ? "skip"
                       : info.gaps == ZARN_GAPS_ERROR ? "error"
                                                      : "propagate";
    SET_VECTOR_ELT(out, 3, Rf_mkString(gaps));
    SET_VECTOR_ELT(out, 4, Rf_mkString(info.seed == ZARN_SEED_EMPTY ? "empty" : "value"));
    SET_VECTOR_ELT(out, 5, Rf_ScalarReal(static_cast<double>(info.fed)));
    SET_VECTOR_ELT(out, 6, Rf_ScalarReal(static_cast<double>(info.taken)));
    SET_VECTOR_ELT(out, 7, Rf_ScalarLogical(info.ready != 0));
    UNPROTECT(1);
    return out;
}

}  // namespace

extern "C" {

SEXP zarn_r_stream_new(SEXP kind_arg, SEXP length_arg, SEXP smooth_arg, SEXP gaps_arg, SEXP seed_arg,
                     SEXP empty_arg, SEXP call) {
    const int kind = internal_int(kind_arg, "kind", 0, 1);
    const int length = whole(length_arg, "length", ZARN_MAX_LENGTH, call);
    const int smooth = whole(smooth_arg, "smooth", ZARN_MAX_SMOOTH, call);
    const int gaps = gaps_code(gaps_arg, call);
    const int seed = seed_code(seed_arg, call);
    const fill f = fill_arg(empty_arg, call);
    SEXP pointer = PROTECT(new_pointer(f, kind));
    auto* s = static_cast<r_stream*>(R_ExternalPtrAddr(pointer));
    const int status = zarn_stream_new(kind, length, smooth, gaps, seed, float_of(f.marker), &s->stream);
    if (status != ZARN_OK) engine_error(status, call);
    UNPROTECT(1);
    return pointer;
}

}  // extern "C"

namespace {

// The values of x fed in turn (commit), or each previewed as the next
// bar; their results. Under gaps = "error" a gap among them is refused
// before any of them is fed.
SEXP feed(SEXP pointer, SEXP x, SEXP call, bool commit) {
    r_stream* s = get(pointer);
    check_values(x, call);
    const R_xlen_t n = XLENGTH(x);
    SEXP result = PROTECT(Rf_allocVector(REALSXP, n));
    float* values = second_half(REAL(result), n);
    to_float(x, 0, n, values);
    int status = ZARN_OK;
    R_xlen_t at = 0;  // preview: the value refused
    if (commit) {
        status = zarn_stream_update_many(s->stream, values, static_cast<size_t>(n), values);
    } else {
        for (; at < n && status == ZARN_OK; ++at)
            status = zarn_stream_preview(s->stream, values[at], &values[at]);
    }
    if (status == ZARN_E_GAP) {
        // The engine's bar first (bars fed before the gap): the next engine
        // call clears it.
        const auto before = static_cast<unsigned long long>(zarn_last_error_index());
        zarn_stream_info info;
        const int got = zarn_stream_get_info(s->stream, &info);
        if (got != ZARN_OK) engine_error(got, call);
        const R_xlen_t value = commit ? static_cast<R_xlen_t>(before - info.fed) + 1 : at;
        stream_gap(static_cast<double>(before) + 1, value, call);
    }
    if (status != ZARN_OK) engine_error(status, call);
    widen(values, REAL(result), n, s->f);
    shape_like(result, x, s->kind);
    UNPROTECT(1);
    return result;
}

}  // namespace

extern "C" {

SEXP zarn_r_stream_update(SEXP pointer, SEXP x, SEXP call) { return feed(pointer, x, call, true); }

// The value each of x would give as the stream's next bar; nothing is fed.
SEXP zarn_r_stream_preview(SEXP pointer, SEXP x, SEXP call) { return feed(pointer, x, call, false); }

SEXP zarn_r_stream_info(SEXP pointer) {
    r_stream* s = get(pointer);
    zarn_stream_info info;
    const int status = zarn_stream_get_info(s->stream, &info);
    if (status != ZARN_OK) engine_error(status, R_NilValue);
    return info_list(info);
}

SEXP zarn_r_stream_reset(SEXP pointer) {
    const int status = zarn_stream_reset(get(pointer)->stream);
    if (status != ZARN_OK) engine_error(status, R_NilValue);
    return R_NilValue;
}

// The state as the engine's bytes (a raw vector).
SEXP zarn_r_stream_save(SEXP pointer) {
    r_stream* s = get(pointer);
    size_t size = 0;
    int status = zarn_stream_save(s->stream, nullptr, 0, &size);
    if (status != ZARN_OK) engine_error(status, R_NilValue);
    SEXP bytes = PROTECT(Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(size)));
    status = zarn_stream_save(s->stream, RAW(bytes), size, &size);
    if (status != ZARN_OK) engine_error(status, R_NilValue);
    UNPROTECT(1);
    return bytes;
}

// A stream from saved bytes; bars without a value (the saved stream's
// `empty`) become `empty` here.
SEXP zarn_r_stream_load(SEXP bytes, SEXP empty_arg, SEXP call) {
    if (TYPEOF(bytes) != RAWSXP) {
        char what[160];
        stop_for(call, "'state' must be a raw vector (a stream's save()), not %s",
                 describe(bytes, what, sizeof what));
    }
    fill f = fill_arg(empty_arg, call);
    SEXP pointer = PROTECT(new_pointer(f, 0));
    auto* s = static_cast<r_stream*>(R_ExternalPtrAddr(pointer));
    int status = zarn_stream_load(RAW(bytes), static_cast<size_t>(XLENGTH(bytes)), &s->stream);
    if (status != ZARN_OK) engine_error(status, call, "'state': ");
    zarn_stream_info info;
    status = zarn_stream_get_info(s->stream, &info);
    if (status != ZARN_OK) engine_error(status, call);
    s->kind = info.kind == ZARN_ACCELERATION ? 1 : 0;
    s->f.marker = bits_of(info.empty);
    UNPROTECT(1);
    return pointer;
}

// An independent copy in the present state.
SEXP zarn_r_stream_copy(SEXP pointer) {
    r_stream* s = get(pointer);
    SEXP copy = PROTECT(new_pointer(s->f, s->kind));
    auto* c = static_cast<r_stream*>(R_ExternalPtrAddr(copy));
    const int status = zarn_stream_copy(s->stream, &c->stream);
    if (status != ZARN_OK) engine_error(status, R_NilValue);
    UNPROTECT(1);
    return copy;
}

static const R_CallMethodDef call_methods[] = {
    {"zarn_r_batch", (DL_FUNC)&zarn_r_batch, 10},
    {"zarn_r_stream_new", (DL_FUNC)&zarn_r_stream_new, 7},
    {"zarn_r_stream_update", (DL_FUNC)&zarn_r_stream_update, 3},
    {"zarn_r_stream_preview", (DL_FUNC)&zarn_r_stream_preview, 3},
    {"zarn_r_stream_info", (DL_FUNC)&zarn_r_stream_info, 1},
    {"zarn_r_stream_reset", (DL_FUNC)&zarn_r_stream_reset, 1},
    {"zarn_r_stream_save", (DL_FUNC)&zarn_r_stream_save, 1},
    {"zarn_r_stream_load", (DL_FUNC)&zarn_r_stream_load, 3},
    {"zarn_r_stream_copy", (DL_FUNC)&zarn_r_stream_copy, 1},
    {nullptr, nullptr, 0}};

void R_init_zarn(DllInfo* info) {
    R_registerRoutines(info, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}

}  // extern "C"
