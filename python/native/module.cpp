// zarn._zarn: the package's native module. The library's core is compiled
// into it (setup.py), so it calls Zarn_Avg_Vel / Zarn_Avg_Acc directly,
// without the shared library. Arguments are checked here with the messages
// of the Python layer; every computation runs with the GIL released.

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

#include <zarn.h>

#include "dispatch/dispatch.h"
#include "reader.h"
#include "series/series.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#if defined(__FAST_MATH__)
#error "build the module without -ffast-math"
#endif

namespace {

constexpr long long max_length = (1LL << 30) - 1;
constexpr long long max_smooth = (1LL << 31) - 1;
constexpr std::uint32_t nan_bits = 0x7FC00000u;

enum kind_t { velocity = 0, acceleration = 1 };
enum gaps_t { gaps_skip = 0, gaps_propagate = 1, gaps_error = 2 };

float from_bits(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

float marker() { return from_bits(Empty_Value_Bits); }
float canonical(float v) { return v != v ? from_bits(nan_bits) : v; }

// ---------------------------------------------------------------- checks

const char* type_name(PyObject* o) { return _PyType_Name(Py_TYPE(o)); }

bool is_bool(PyObject* o) { return PyBool_Check(o) || PyArray_IsScalar(o, Bool); }

// A whole number in 1 ... largest, with the messages of zarn._batch.
bool whole_number(PyObject* o, const char* name, long long largest, long long* out) {
    if (is_bool(o) || !PyIndex_Check(o) || PyFloat_Check(o)) {
        PyErr_Format(PyExc_TypeError, "%s must be a whole number (int), not %s", name,
                     type_name(o));
        return false;
    }
    PyObject* number = PyNumber_Index(o);
    if (number == nullptr) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (v == -1 && PyErr_Occurred()) {
        Py_DECREF(number);
        return false;
    }
    if (overflow != 0 || v < 1 || v > largest) {
        PyErr_Format(PyExc_ValueError, "%s must be a whole number in 1 ... %lld, got %S", name,
                     largest, number);
        Py_DECREF(number);
        return false;
    }
    Py_DECREF(number);
    *out = v;
    return true;
}

bool real_number(PyObject* o, double* out) {
    if (PyFloat_CheckExact(o)) {
        *out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    if (!is_bool(o)) {
        bool real = PyFloat_Check(o) || PyLong_Check(o) || PyArray_IsScalar(o, Integer) ||
                    PyArray_IsScalar(o, Floating);
        if (!real && !PyArray_IsScalar(o, ComplexFloating) && !PyComplex_Check(o)) {
            // Any other numbers.Real (fractions, ...).
            PyObject* numbers = PyImport_ImportModule("numbers");
            if (numbers == nullptr) return false;
            PyObject* cls = PyObject_GetAttrString(numbers, "Real");
            Py_DECREF(numbers);
            if (cls == nullptr) return false;
            const int r = PyObject_IsInstance(o, cls);
            Py_DECREF(cls);
            if (r < 0) return false;
            real = r == 1;
        }
        if (real) {
            const double v = PyFloat_AsDouble(o);
            if (v == -1.0 && PyErr_Occurred()) {
                if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
                    PyErr_Clear();
                    PyErr_Format(PyExc_ValueError,
                                 "value %R is too large for a float (float32 holds up to "
                                 "about 3.4e38)",
                                 o);
                }
                return false;
            }
            *out = v;
            return true;
        }
    }
    return false;
}

// The float32 that bars without a value get; false with an error set.
bool check_empty(PyObject* o, float* fill, bool* raw) {
    *raw = o == Py_None;
    if (*raw) {
        *fill = marker();
        return true;
    }
    double v;
    if (!real_number(o, &v)) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError, "empty must be a real number or None, not %s",
                         type_name(o));
        return false;
    }
    *fill = static_cast<float>(v);
    return true;
}

bool choice(PyObject* o, const char* name, const char* const* allowed, int n, int* out) {
    if (PyUnicode_Check(o)) {
        for (int i = 0; i < n; ++i) {
            if (PyUnicode_CompareWithASCIIString(o, allowed[i]) == 0) {
                *out = i;
                return true;
            }
        }
    }
    if (n == 3)
        PyErr_Format(PyExc_ValueError, "%s must be one of '%s', '%s', '%s', got %R", name,
                     allowed[0], allowed[1], allowed[2], o);
    else
        PyErr_Format(PyExc_ValueError, "%s must be one of '%s', '%s', got %R", name, allowed[0],
                     allowed[1], o);
    return false;
}

const char* const gap_names[] = {"skip", "propagate", "error"};
const char* const seed_names[] = {"value", "empty"};

// ---------------------------------------------------------------- batch

// One indicator with checked arguments.
struct settings {
    int kind;
    int length;
    int smooth;
    float fill;
    bool raw;
    int gaps;
    int seed;  // 1: the velocity's seed bar is empty too
    std::size_t first;
};

bool parse_settings(int kind, PyObject* length, PyObject* smooth, PyObject* empty,
                    PyObject* gaps, PyObject* seed, settings* s) {
    long long l, m;
    if (!whole_number(length, "length", max_length, &l)) return false;
    if (!whole_number(smooth, "smooth", max_smooth, &m)) return false;
    s->kind = kind;
    s->length = static_cast<int>(l);
    s->smooth = static_cast<int>(m);
    if (!check_empty(empty, &s->fill, &s->raw)) return false;
    if (!choice(gaps, "gaps", gap_names, 3, &s->gaps)) return false;
    s->seed = 0;
    if (seed != nullptr && !choice(seed, "seed", seed_names, 2, &s->seed)) return false;
    s->first = kind == velocity ? static_cast<std::size_t>(l) + static_cast<std::size_t>(s->seed)
                                : 2 * static_cast<std::size_t>(l) + 1;
    return true;
}

void call(const settings& s, const float* in, std::size_t n, float* out) {
    if (n == 0) return;
    if (s.kind == velocity)
        Zarn_Avg_Vel(in, s.length, s.smooth, static_cast<int>(n), out);
    else
        Zarn_Avg_Acc(in, s.length, s.smooth, static_cast<int>(n), out);
    // By position, not by value: a computed bar may equal the marker.
    std::fill(out, out + std::min(s.first, n), s.fill);
}

// Gap bars are NaN; the index of the first one, or n.
std::size_t first_gap(const float* in, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j)
        if (in[j] != in[j]) return j;
    return n;
}

// One series under the gap policy, into out. Returns the index of the
// first gap when the policy refuses it, else n. scratch grows as needed.
std::size_t compute_one(const settings& s, const float* in, std::size_t n, float* out,
                        std::vector<float>& scratch) {
    if (s.gaps == gaps_propagate) {
        call(s, in, n, out);
        return n;
    }
    const std::size_t gap = first_gap(in, n);
    if (gap == n) {
        call(s, in, n, out);
        return n;
    }
    if (s.gaps == gaps_error) return gap;
    // The bars with a value, computed together, each result back at its bar.
    std::size_t kept = gap;
    if (scratch.size() < 2 * n) scratch.resize(2 * n);
    float* compact = scratch.data();
    float* result = compact + n;
    std::memcpy(compact, in, gap * sizeof(float));
    for (std::size_t j = gap; j < n; ++j)
        if (in[j] == in[j]) compact[kept++] = in[j];
    call(s, compact, kept, result);
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) out[j] = in[j] == in[j] ? result[k++] : s.fill;
    return n;
}

std::size_t available_cores() {
    const unsigned c = std::thread::hardware_concurrency();
    return c == 0 ? 1 : c;
}

// Work (bars times look-back terms) per thread: a thread is started for
// each this much of a call's work. bench/python/thread_break_even.py found
// a second thread to break even at about 8,000 bars of Length 14 a thread
// (112,000 bar-terms; some 25 us to start and join it against some 0.27 ns
// a bar-term), so each thread gets about twice that before it starts.
std::size_t break_even_work = 200000;

std::size_t auto_threads(const settings& s, std::size_t jobs, std::size_t bars) {
    const std::size_t terms = static_cast<std::size_t>(s.kind == velocity ? 1 : 2) *
                              static_cast<std::size_t>(std::min(s.length, 64));
    const std::size_t work = bars * std::max<std::size_t>(terms, 4);
    std::size_t t = std::max<std::size_t>(1, work / std::max<std::size_t>(1, break_even_work));
    return std::min({t, jobs, available_cores()});
}

// f(job, scratch) for jobs 0 ... count - 1 on `threads` threads; the first
// refused job (in job order) and its bar, or count.
template <class F>
std::pair<std::size_t, std::size_t> each_job(std::size_t count, std::size_t threads, F f) {
    std::atomic<std::size_t> next{0};
    std::vector<std::size_t> refused_bar(count, 0);
    std::vector<char> refused(count, 0);
    std::atomic<bool> failed{false}, exhausted{false};
    auto worker = [&]() {
        try {
            std::vector<float> scratch;
            for (;;) {
                const std::size_t j = next.fetch_add(1);
                if (j >= count) return;
                std::size_t bar;
                if (!f(j, scratch, &bar)) {
                    refused[j] = 1;
                    refused_bar[j] = bar;
                    failed = true;
                }
            }
        } catch (const std::bad_alloc&) {
            exhausted = true;
            next = count;
        }
    };
    threads = std::max<std::size_t>(1, std::min(threads, count));
    if (threads == 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        try {
            for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
        } catch (const std::exception&) {
            // Fewer threads than asked for: the ones that started do the work.
        }
        worker();
        for (auto& t : pool) t.join();
    }
    if (exhausted) throw std::bad_alloc();
    if (failed)
        for (std::size_t j = 0; j < count; ++j)
            if (refused[j]) return {j, refused_bar[j]};
    return {count, 0};
}

// A float32, one-dimensional, C-contiguous, aligned array, or null.
PyArrayObject* float_vector(PyObject* o, bool writable, bool exact = false) {
    // exact: not a subclass, whose meaning (a mask, ...) a plain array lacks.
    if (exact ? !PyArray_CheckExact(o) : !PyArray_Check(o)) return nullptr;
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    if (PyArray_TYPE(a) != NPY_FLOAT32 || PyArray_NDIM(a) != 1 || !PyArray_ISCARRAY_RO(a) ||
        !PyArray_ISNOTSWAPPED(a))
        return nullptr;
    if (writable && !PyArray_ISWRITEABLE(a)) return nullptr;
    return a;
}

PyObject* new_vector(npy_intp n) { return PyArray_SimpleNew(1, &n, NPY_FLOAT32); }

template <class T>
void narrow(const char* from, npy_intp stride, npy_intp n, float* to) {
    for (npy_intp j = 0; j < n; ++j) {
        T v;
        std::memcpy(&v, from + j * stride, sizeof v);
        // Rounded to nearest; a double beyond float32 becomes an infinity,
        // as a host passing it would get.
        to[j] = static_cast<float>(v);
    }
}

// A one-dimensional numeric array (ints or floats, any stride, native byte
// order) as a new contiguous float32 array; the array itself when it is one
// already; NotImplemented for anything else.
PyObject* to_float32(PyObject* o, bool exact) {
    if (float_vector(o, false, exact) != nullptr) {
        Py_INCREF(o);
        return o;
    }
    if (exact ? !PyArray_CheckExact(o) : !PyArray_Check(o)) Py_RETURN_NOTIMPLEMENTED;
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    if (PyArray_NDIM(a) != 1 || !PyArray_ISNOTSWAPPED(a) || !PyArray_ISALIGNED(a))
        Py_RETURN_NOTIMPLEMENTED;
    const npy_intp n = PyArray_DIM(a, 0), stride = PyArray_STRIDE(a, 0);
    const int type = PyArray_TYPE(a);
    switch (type) {
        case NPY_FLOAT64: case NPY_FLOAT32: case NPY_INT8: case NPY_INT16: case NPY_INT32:
        case NPY_INT64: case NPY_UINT8: case NPY_UINT16: case NPY_UINT32: case NPY_UINT64:
            break;
        default:
            if (!(type == NPY_LONGLONG || type == NPY_ULONGLONG || type == NPY_LONG ||
                  type == NPY_ULONG || type == NPY_INT || type == NPY_UINT))
                Py_RETURN_NOTIMPLEMENTED;
    }
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    const char* x = static_cast<const char*>(PyArray_DATA(a));
    const int size = static_cast<int>(PyArray_ITEMSIZE(a));
    const bool is_signed = PyArray_ISSIGNED(a);
    Py_BEGIN_ALLOW_THREADS
    if (PyArray_ISFLOAT(a)) {
        if (size == 8) narrow<double>(x, stride, n, y);
        else narrow<float>(x, stride, n, y);
    } else if (is_signed) {
        if (size == 1) narrow<std::int8_t>(x, stride, n, y);
        else if (size == 2) narrow<std::int16_t>(x, stride, n, y);
        else if (size == 4) narrow<std::int32_t>(x, stride, n, y);
        else narrow<std::int64_t>(x, stride, n, y);
    } else {
        if (size == 1) narrow<std::uint8_t>(x, stride, n, y);
        else if (size == 2) narrow<std::uint16_t>(x, stride, n, y);
        else if (size == 4) narrow<std::uint32_t>(x, stride, n, y);
        else narrow<std::uint64_t>(x, stride, n, y);
    }
    Py_END_ALLOW_THREADS
    return out;
}

PyObject* float32_of(PyObject*, PyObject* o) { return to_float32(o, false); }

PyObject* gap_error_at(std::size_t bar) {
    PyErr_Format(PyExc_ValueError,
                 "gap (NaN) at bar %zu; pass gaps='skip' to compute over the bars with a "
                 "value, or gaps='propagate'",
                 bar);
    return nullptr;
}

// compute_one on a vector, the GIL released; false when memory ran out.
bool compute_released(const settings& s, PyArrayObject* in, PyObject* out, npy_intp n,
                      std::size_t& refused) {
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    bool ok = true;
    Py_BEGIN_ALLOW_THREADS
    try {
        std::vector<float> scratch;
        refused = compute_one(s, x, static_cast<std::size_t>(n), y, scratch);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    Py_END_ALLOW_THREADS
    return ok;
}

// The fast path of zarn.avg_vel / avg_acc:
// fast(kind, values, length, smooth, empty, gaps, seed[, labelled]) -> a new
// float32 array, or NotImplemented when values is not a one-dimensional
// numeric array (the Python layer converts it and calls compute). A gap that
// gaps="error" refuses is a ValueError naming its bar, or with labelled true
// the bar's index as an int, for a caller that names the bar by its label.
PyObject* fast(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 7 && nargs != 8) {
        PyErr_SetString(PyExc_TypeError, "fast takes 7 or 8 arguments");
        return nullptr;
    }
    const long kind = PyLong_AsLong(args[0]);
    if (kind == -1 && PyErr_Occurred()) return nullptr;
    if (!PyArray_CheckExact(args[1]) || PyArray_NDIM(reinterpret_cast<PyArrayObject*>(args[1])) != 1 ||
        PyArray_DIM(reinterpret_cast<PyArrayObject*>(args[1]), 0) > std::numeric_limits<int>::max())
        Py_RETURN_NOTIMPLEMENTED;  // the Python layer converts, or says why not
    settings s;
    if (!parse_settings(static_cast<int>(kind), args[2], args[3], args[4], args[5],
                        args[6] == Py_None ? nullptr : args[6], &s))
        return nullptr;
    PyObject* converted = to_float32(args[1], true);
    if (converted == nullptr || converted == Py_NotImplemented) return converted;
    auto* in = reinterpret_cast<PyArrayObject*>(converted);
    const npy_intp n = PyArray_DIM(in, 0);
    PyObject* out = new_vector(n);
    if (out == nullptr) {
        Py_DECREF(converted);
        return nullptr;
    }
    std::size_t refused = 0;
    const bool ok = compute_released(s, in, out, n, refused);
    Py_DECREF(converted);
    if (!ok) {
        Py_DECREF(out);
        return PyErr_NoMemory();
    }
    if (refused != static_cast<std::size_t>(n)) {
        Py_DECREF(out);
        if (nargs == 8 && PyObject_IsTrue(args[7]) == 1) return PyLong_FromSize_t(refused);
        return gap_error_at(refused);
    }
    return out;
}

// The settings object the Python layer keeps for a call on many series.
struct IndicatorObject {
    PyObject_HEAD settings s;
};

int indicator_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* names[] = {"kind", "length", "smooth", "empty", "gaps", "seed", nullptr};
    int kind;
    PyObject *length, *smooth, *empty, *gaps, *seed = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iOOOO|O", const_cast<char**>(names), &kind,
                                     &length, &smooth, &empty, &gaps, &seed))
        return -1;
    if (kind != velocity && kind != acceleration) {
        PyErr_SetString(PyExc_ValueError, "kind is 0 (velocity) or 1 (acceleration)");
        return -1;
    }
    auto* o = reinterpret_cast<IndicatorObject*>(self);
    return parse_settings(kind, length, smooth, empty, gaps, seed, &o->s) ? 0 : -1;
}

bool parse_threads(PyObject* o, std::size_t* out) {
    if (o == Py_None) {
        *out = 0;
        return true;
    }
    const long long t = PyLong_AsLongLong(o);
    if (t == -1 && PyErr_Occurred()) return false;
    *out = t < 1 ? 1 : static_cast<std::size_t>(t);
    return true;
}

// compute(values, out=None): one float32 vector; the result array, or the
// index (an int) of the first gap that gaps="error" refuses.
PyObject* indicator_compute(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    const settings& s = reinterpret_cast<IndicatorObject*>(self)->s;
    if (nargs < 1 || nargs > 2) {
        PyErr_SetString(PyExc_TypeError, "compute(values, out=None)");
        return nullptr;
    }
    PyArrayObject* in = float_vector(args[0], false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "compute takes a contiguous float32 vector");
        return nullptr;
    }
    const npy_intp n = PyArray_DIM(in, 0);
    PyObject* out;
    if (nargs == 2 && args[1] != Py_None) {
        PyArrayObject* o = float_vector(args[1], true);
        if (o == nullptr || PyArray_DIM(o, 0) != n) {
            PyErr_SetString(PyExc_TypeError, "out must be a writable float32 vector of its size");
            return nullptr;
        }
        if (o == in) {
            PyErr_SetString(PyExc_ValueError, "out must not be the input");
            return nullptr;
        }
        out = args[1];
        Py_INCREF(out);
    } else {
        out = new_vector(n);
        if (out == nullptr) return nullptr;
    }
    std::size_t refused = 0;
    const bool ok = compute_released(s, in, out, n, refused);
    if (!ok) {
        Py_DECREF(out);
        return PyErr_NoMemory();
    }
    if (refused != static_cast<std::size_t>(n)) {
        Py_DECREF(out);
        return PyLong_FromSize_t(refused);
    }
    return out;
}

// columns(matrix, out, threads): every column of a Fortran-ordered float32
// matrix into the same columns of out. None, or (column, bar) of the first
// gap refused.
PyObject* indicator_columns(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    const settings& s = reinterpret_cast<IndicatorObject*>(self)->s;
    if (nargs != 3 || !PyArray_Check(args[0]) || !PyArray_Check(args[1])) {
        PyErr_SetString(PyExc_TypeError, "columns(matrix, out, threads)");
        return nullptr;
    }
    auto* in = reinterpret_cast<PyArrayObject*>(args[0]);
    auto* out = reinterpret_cast<PyArrayObject*>(args[1]);
    const auto good = [](PyArrayObject* a) {
        return PyArray_TYPE(a) == NPY_FLOAT32 && PyArray_NDIM(a) == 2 &&
               PyArray_IS_F_CONTIGUOUS(a) && PyArray_ISALIGNED(a) && PyArray_ISNOTSWAPPED(a);
    };
    if (!good(in) || !good(out) || !PyArray_ISWRITEABLE(out) ||
        PyArray_DIM(in, 0) != PyArray_DIM(out, 0) || PyArray_DIM(in, 1) != PyArray_DIM(out, 1) ||
        in == out) {
        PyErr_SetString(PyExc_TypeError, "columns takes two Fortran-ordered float32 matrices of one shape");
        return nullptr;
    }
    std::size_t threads;
    if (!parse_threads(args[2], &threads)) return nullptr;
    const auto rows = static_cast<std::size_t>(PyArray_DIM(in, 0));
    const auto cols = static_cast<std::size_t>(PyArray_DIM(in, 1));
    if (threads == 0) threads = auto_threads(s, cols, rows * cols);
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(out));
    std::pair<std::size_t, std::size_t> refused;
    bool ok = true;
    Py_BEGIN_ALLOW_THREADS
    try {
        refused = each_job(cols, threads, [&](std::size_t c, std::vector<float>& scratch,
                                              std::size_t* bar) {
            *bar = compute_one(s, x + c * rows, rows, y + c * rows, scratch);
            return *bar == rows;
        });
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    Py_END_ALLOW_THREADS
    if (!ok) return PyErr_NoMemory();
    if (refused.first == cols) Py_RETURN_NONE;
    return Py_BuildValue("(nn)", static_cast<Py_ssize_t>(refused.first),
                         static_cast<Py_ssize_t>(refused.second));
}

// groups(values, out, starts, threads): the runs values[starts[g],
// starts[g + 1]) each on their own (starts: int64, ending with the size).
// None, or (group, bar) of the first gap refused.
PyObject* indicator_groups(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    const settings& s = reinterpret_cast<IndicatorObject*>(self)->s;
    if (nargs != 4) {
        PyErr_SetString(PyExc_TypeError, "groups(values, out, starts, threads)");
        return nullptr;
    }
    PyArrayObject* in = float_vector(args[0], false);
    PyArrayObject* out = float_vector(args[1], true);
    if (in == nullptr || out == nullptr || in == out || !PyArray_Check(args[2]) ||
        PyArray_DIM(in, 0) != PyArray_DIM(out, 0)) {
        PyErr_SetString(PyExc_TypeError, "groups takes float32 vectors of one size");
        return nullptr;
    }
    auto* st = reinterpret_cast<PyArrayObject*>(args[2]);
    if (PyArray_TYPE(st) != NPY_INT64 || PyArray_NDIM(st) != 1 || !PyArray_ISCARRAY_RO(st) ||
        PyArray_DIM(st, 0) < 1) {
        PyErr_SetString(PyExc_TypeError, "starts must be a contiguous int64 vector");
        return nullptr;
    }
    const auto n = static_cast<std::int64_t>(PyArray_DIM(in, 0));
    const auto* starts = static_cast<const std::int64_t*>(PyArray_DATA(st));
    const auto count = static_cast<std::size_t>(PyArray_DIM(st, 0) - 1);
    for (std::size_t g = 0; g <= count; ++g) {
        if (starts[g] < 0 || starts[g] > n || (g > 0 && starts[g] < starts[g - 1]) ||
            (g == count && starts[g] != n)) {
            PyErr_SetString(PyExc_ValueError, "starts must rise from 0 to the size");
            return nullptr;
        }
    }
    std::size_t threads;
    if (!parse_threads(args[3], &threads)) return nullptr;
    if (threads == 0) threads = auto_threads(s, count, static_cast<std::size_t>(n));
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(out));
    std::pair<std::size_t, std::size_t> refused;
    bool ok = true;
    Py_BEGIN_ALLOW_THREADS
    try {
        refused = each_job(count, threads, [&](std::size_t g, std::vector<float>& scratch,
                                               std::size_t* bar) {
            const auto lo = static_cast<std::size_t>(starts[g]);
            const auto size = static_cast<std::size_t>(starts[g + 1]) - lo;
            *bar = compute_one(s, x + lo, size, y + lo, scratch);
            return *bar == size;
        });
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    Py_END_ALLOW_THREADS
    if (!ok) return PyErr_NoMemory();
    if (refused.first == count) Py_RETURN_NONE;
    return Py_BuildValue("(nn)", static_cast<Py_ssize_t>(refused.first),
                         static_cast<Py_ssize_t>(refused.second));
}

PyObject* indicator_get(PyObject* self, void* which) {
    const settings& s = reinterpret_cast<IndicatorObject*>(self)->s;
    switch (reinterpret_cast<std::intptr_t>(which)) {
        case 0: return PyLong_FromLong(s.length);
        case 1: return PyLong_FromLong(s.smooth);
        case 2: return PyLong_FromSize_t(s.first);
        case 3: return PyUnicode_FromString(gap_names[s.gaps]);
        case 4: return PyFloat_FromDouble(static_cast<double>(s.fill));
        default: return PyLong_FromLong(s.kind);
    }
}

PyMethodDef indicator_methods[] = {
    {"compute", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indicator_compute)),
     METH_FASTCALL, "compute(values, out=None): one float32 vector"},
    {"columns", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indicator_columns)),
     METH_FASTCALL, "columns(matrix, out, threads): each column of a Fortran-ordered matrix"},
    {"groups", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indicator_groups)),
     METH_FASTCALL, "groups(values, out, starts, threads): each run on its own"},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef indicator_getset[] = {
    {"length", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(0)},
    {"smooth", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(1)},
    {"first", indicator_get, nullptr, "the first bar with a value", reinterpret_cast<void*>(2)},
    {"gaps", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(3)},
    {"fill", indicator_get, nullptr, "what bars without a value hold", reinterpret_cast<void*>(4)},
    {"kind", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(5)},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject IndicatorType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// ---------------------------------------------------------------- streams

// The last length + 1 values of a series, contiguous, oldest first: the
// values go on at the end of a buffer that slides back when full. It grows
// while filling, so a huge length costs only the bars fed.
struct window {
    std::int32_t length = 0;
    std::vector<float> buffer;
    std::size_t end = 0;     // one past the newest value
    std::size_t filled = 0;  // values pushed, up to length + 1

    std::size_t size() const { return static_cast<std::size_t>(length) + 1; }

    // Adds the newest value; true once the window is full.
    bool push(float v) {
        const std::size_t n = size();
        if (filled < n) {
            if (end == buffer.size())
                buffer.resize(std::min(2 * n, std::max<std::size_t>(64, 2 * end)));
            buffer[end++] = v;
            if (++filled < n) return false;
            if (buffer.size() < 2 * n) buffer.resize(2 * n);
            return true;
        }
        if (end == buffer.size()) {
            // Slide the newest length values back to the front.
            std::memmove(buffer.data(), buffer.data() + end - (n - 1), (n - 1) * sizeof(float));
            end = n - 1;
        }
        buffer[end++] = v;
        return true;
    }

    // The mean slope of the newest value over the look-backs 1 ... length,
    // the library's order: s = (x[j] - x[j - k]) / k + s, then s / length.
    float slope() const {
        const float* x = buffer.data() + end - 1;
        float s = 0.0f;
        for (std::int32_t k = 1; k <= length; ++k) {
            const float d = x[0] - x[-k];
            const float q = d / static_cast<float>(k);
            s = q + s;
        }
        return s / static_cast<float>(length);
    }

    void clear() {
        buffer.clear();
        buffer.shrink_to_fit();
        end = 0;
        filled = 0;
    }
};

struct StreamObject {
    PyObject_HEAD int kind;
    std::int32_t length;
    std::int32_t smooth;
    float fill;
    bool raw;
    int gaps;
    int seed;
    float alpha;
    float keep;
    float divisor;
    long long bars;
    bool seeded;
    float e;  // the smoothed, unscaled velocity of the newest bar
    window* prices;
    window* velocities;  // the acceleration's
};

void stream_reset_state(StreamObject* o) {
    o->bars = 0;
    o->seeded = false;
    o->e = 0.0f;
    if (o->prices) o->prices->clear();
    if (o->velocities) o->velocities->clear();
}

PyObject* stream_new(PyTypeObject* type, PyObject*, PyObject*) {
    auto* o = reinterpret_cast<StreamObject*>(type->tp_alloc(type, 0));
    if (o == nullptr) return nullptr;
    o->prices = new (std::nothrow) window;
    o->velocities = new (std::nothrow) window;
    if (o->prices == nullptr || o->velocities == nullptr) {
        Py_DECREF(o);
        return PyErr_NoMemory();
    }
    return reinterpret_cast<PyObject*>(o);
}

void stream_dealloc(PyObject* self) {
    auto* o = reinterpret_cast<StreamObject*>(self);
    delete o->prices;
    delete o->velocities;
    // A Python subclass's instances come here from subtype_dealloc, which
    // releases their type itself.
    Py_TYPE(self)->tp_free(self);
}

bool stream_configure(StreamObject* o, int kind, PyObject* length, PyObject* smooth,
                      PyObject* empty, PyObject* gaps, PyObject* seed) {
    settings s;
    if (!parse_settings(kind, length, smooth, empty, gaps, seed, &s)) return false;
    o->kind = kind;
    o->length = s.length;
    o->smooth = s.smooth;
    o->fill = s.fill;
    o->raw = s.raw;
    o->gaps = s.gaps;
    o->seed = s.seed;
    // As the library: Smooth + 1 rounded first.
    o->alpha = 2.0f / (static_cast<float>(s.smooth) + 1.0f);
    o->keep = 1.0f - o->alpha;
    o->divisor = static_cast<float>(s.length);
    o->prices->length = s.length;
    o->velocities->length = s.length;
    stream_reset_state(o);
    return true;
}

float stream_next(StreamObject* o, float value) {
    ++o->bars;
    if (!o->prices->push(value)) return o->fill;
    const float slope = o->prices->slope();
    if (!o->seeded) {
        o->e = slope;
        o->seeded = true;
    } else {
        const float t1 = slope * o->alpha;
        const float t3 = o->keep * o->e;
        o->e = t1 + t3;
    }
    const long long length = o->length;
    if (o->kind == velocity) {
        if (o->bars == length + 1) return o->seed ? o->fill : canonical(o->e);  // unscaled seed
        return canonical(((100.0f * o->e) / o->divisor) * 2.0f);
    }
    // The window of velocities fills at bar 2 * length, still holding the
    // unsmoothed seed; from the next bar on it holds smoothed bars only.
    if (!o->velocities->push(o->e) || o->bars <= 2 * length + 1) return o->fill;
    return canonical(100.0f * o->velocities->slope());
}

PyObject* stream_gap_error(StreamObject* o, long long offset) {
    PyErr_Format(PyExc_ValueError,
                 "gap (NaN) at bar %lld of the stream; pass gaps='skip' to leave gaps out, or "
                 "gaps='propagate'",
                 o->bars + offset);
    return nullptr;
}

// The result of one bar, or false with a gap error set.
bool stream_feed(StreamObject* o, float value, float* result) {
    if (value != value && o->gaps != gaps_propagate) {
        if (o->gaps == gaps_error) {
            stream_gap_error(o, 0);
            return false;
        }
        *result = o->fill;
        return true;
    }
    *result = stream_next(o, value);
    return true;
}

PyObject* float32_scalar(float v) {
    PyObject* r = PyArrayScalar_New(Float);
    if (r != nullptr) PyArrayScalar_VAL(r, Float) = v;
    return r;
}

PyObject* stream_update(PyObject* self, PyObject* value) {
    auto* o = reinterpret_cast<StreamObject*>(self);
    double v;
    if (!real_number(value, &v)) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError, "value must be a real number, not %s",
                         type_name(value));
        return nullptr;
    }
    float result;
    try {
        // A double beyond float32 is an infinity, as a host passes it.
        if (!stream_feed(o, static_cast<float>(v), &result)) return nullptr;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return float32_scalar(result);
}

// _update_many(values): a contiguous float32 vector (the Python layer
// converts), fed bar by bar; the results as a new array.
PyObject* stream_update_many(PyObject* self, PyObject* values) {
    auto* o = reinterpret_cast<StreamObject*>(self);
    PyArrayObject* in = float_vector(values, false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "_update_many takes a contiguous float32 vector");
        return nullptr;
    }
    const auto n = static_cast<std::size_t>(PyArray_DIM(in, 0));
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    if (o->gaps == gaps_error) {
        const std::size_t gap = first_gap(x, n);
        if (gap != n) return stream_gap_error(o, static_cast<long long>(gap));
    }
    PyObject* out = new_vector(static_cast<npy_intp>(n));
    if (out == nullptr) return nullptr;
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    bool ok = true;
    Py_BEGIN_ALLOW_THREADS
    try {
        for (std::size_t j = 0; j < n; ++j) stream_feed(o, x[j], &y[j]);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    Py_END_ALLOW_THREADS
    if (!ok) {
        Py_DECREF(out);
        return PyErr_NoMemory();
    }
    return out;
}

PyObject* stream_reset(PyObject* self, PyObject*) {
    stream_reset_state(reinterpret_cast<StreamObject*>(self));
    Py_RETURN_NONE;
}

PyObject* empty_object(const StreamObject* o) {
    if (o->raw) Py_RETURN_NONE;
    return PyFloat_FromDouble(static_cast<double>(o->fill));
}

PyObject* window_state(const window& w) {
    const std::size_t n = std::min(w.filled, w.size());
    const float* first = w.buffer.data() + (w.end - n);
    return Py_BuildValue("(ny#)", static_cast<Py_ssize_t>(w.filled),
                         n ? reinterpret_cast<const char*>(first) : "",
                         static_cast<Py_ssize_t>(n * sizeof(float)));
}

bool window_restore(window& w, PyObject* state) {
    Py_ssize_t filled;
    const char* data;
    Py_ssize_t size;
    if (!PyArg_ParseTuple(state, "ny#", &filled, &data, &size)) return false;
    const auto n = static_cast<std::size_t>(size) / sizeof(float);
    if (filled < 0 || static_cast<std::size_t>(size) % sizeof(float) != 0 ||
        n != std::min(static_cast<std::size_t>(filled), w.size())) {
        PyErr_SetString(PyExc_ValueError, "a stream's state that does not fit its length");
        return false;
    }
    w.clear();
    w.buffer.resize(n == w.size() ? 2 * n : std::max<std::size_t>(n, 1));
    if (n) std::memcpy(w.buffer.data(), data, n * sizeof(float));
    w.end = n;
    w.filled = static_cast<std::size_t>(filled);
    return true;
}

// Pickling and copying: the constructor's arguments, then the state.
PyObject* stream_reduce(PyObject* self, PyObject*) {
    auto* o = reinterpret_cast<StreamObject*>(self);
    PyObject* prices = window_state(*o->prices);
    PyObject* velocities = window_state(*o->velocities);
    PyObject* empty = empty_object(o);
    if (!prices || !velocities || !empty) {
        Py_XDECREF(prices);
        Py_XDECREF(velocities);
        Py_XDECREF(empty);
        return nullptr;
    }
    return Py_BuildValue("(O(ii)(Nssi L i f NN))", Py_TYPE(self), o->length, o->smooth, empty,
                         gap_names[o->gaps], seed_names[o->seed], o->kind, o->bars,
                         static_cast<int>(o->seeded), static_cast<double>(o->e), prices,
                         velocities);
}

PyObject* stream_setstate(PyObject* self, PyObject* state) {
    auto* o = reinterpret_cast<StreamObject*>(self);
    PyObject *empty, *prices, *velocities;
    const char *gaps, *seed;
    int kind, seeded;
    long long bars;
    float e;
    if (!PyArg_ParseTuple(state, "OssiLifOO", &empty, &gaps, &seed, &kind, &bars, &seeded, &e,
                          &prices, &velocities))
        return nullptr;
    PyObject* length = PyLong_FromLong(o->length);
    PyObject* smooth = PyLong_FromLong(o->smooth);
    PyObject* g = PyUnicode_FromString(gaps);
    PyObject* s = PyUnicode_FromString(seed);
    const bool ok = length && smooth && g && s && stream_configure(o, kind, length, smooth, empty, g, s);
    Py_XDECREF(length);
    Py_XDECREF(smooth);
    Py_XDECREF(g);
    Py_XDECREF(s);
    if (!ok) return nullptr;
    if (!window_restore(*o->prices, prices) || !window_restore(*o->velocities, velocities))
        return nullptr;
    o->bars = bars;
    o->seeded = seeded != 0;
    o->e = e;
    Py_RETURN_NONE;
}

PyObject* stream_copy(PyObject* self, PyObject*) {
    PyObject* reduced = stream_reduce(self, nullptr);
    if (reduced == nullptr) return nullptr;
    PyObject* copy = PyObject_CallObject(PyTuple_GET_ITEM(reduced, 0), PyTuple_GET_ITEM(reduced, 1));
    if (copy != nullptr) {
        PyObject* r = stream_setstate(copy, PyTuple_GET_ITEM(reduced, 2));
        if (r == nullptr) Py_CLEAR(copy);
        Py_XDECREF(r);
    }
    Py_DECREF(reduced);
    return copy;
}

PyObject* stream_deepcopy(PyObject* self, PyObject*) { return stream_copy(self, nullptr); }

PyObject* stream_repr(PyObject* self) {
    auto* o = reinterpret_cast<StreamObject*>(self);
    PyObject* empty = empty_object(o);
    if (empty == nullptr) return nullptr;
    PyObject* r;
    if (o->kind == velocity)
        r = PyUnicode_FromFormat("%s(length=%d, smooth=%d, empty=%R, gaps='%s', seed='%s')",
                                 _PyType_Name(Py_TYPE(self)), o->length, o->smooth, empty,
                                 gap_names[o->gaps], seed_names[o->seed]);
    else
        r = PyUnicode_FromFormat("%s(length=%d, smooth=%d, empty=%R, gaps='%s')",
                                 _PyType_Name(Py_TYPE(self)), o->length, o->smooth, empty,
                                 gap_names[o->gaps]);
    Py_DECREF(empty);
    return r;
}

PyObject* stream_get(PyObject* self, void* which) {
    auto* o = reinterpret_cast<StreamObject*>(self);
    switch (reinterpret_cast<std::intptr_t>(which)) {
        case 0: return PyLong_FromLong(o->length);
        case 1: return PyLong_FromLong(o->smooth);
        case 2: return PyUnicode_FromString(gap_names[o->gaps]);
        case 3: return PyLong_FromLongLong(o->bars);
        case 4: return empty_object(o);
        default: return PyUnicode_FromString(seed_names[o->seed]);
    }
}

int velocity_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* names[] = {"length", "smooth", "empty", "gaps", "seed", nullptr};
    PyObject *length, *smooth, *empty = nullptr, *gaps = nullptr, *seed = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$OOO", const_cast<char**>(names), &length,
                                     &smooth, &empty, &gaps, &seed))
        return -1;
    PyObject* nan = PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN());
    PyObject* skip = PyUnicode_FromString("skip");
    PyObject* value = PyUnicode_FromString("value");
    const bool ok = nan && skip && value &&
                    stream_configure(reinterpret_cast<StreamObject*>(self), velocity, length, smooth,
                                     empty ? empty : nan, gaps ? gaps : skip, seed ? seed : value);
    Py_XDECREF(nan);
    Py_XDECREF(skip);
    Py_XDECREF(value);
    return ok ? 0 : -1;
}

int acceleration_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* names[] = {"length", "smooth", "empty", "gaps", nullptr};
    PyObject *length, *smooth, *empty = nullptr, *gaps = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$OO", const_cast<char**>(names), &length,
                                     &smooth, &empty, &gaps))
        return -1;
    PyObject* nan = PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN());
    PyObject* skip = PyUnicode_FromString("skip");
    PyObject* value = PyUnicode_FromString("value");
    const bool ok = nan && skip && value &&
                    stream_configure(reinterpret_cast<StreamObject*>(self), acceleration, length,
                                     smooth, empty ? empty : nan, gaps ? gaps : skip, value);
    Py_XDECREF(nan);
    Py_XDECREF(skip);
    Py_XDECREF(value);
    return ok ? 0 : -1;
}

PyMethodDef stream_methods[] = {
    {"update", stream_update, METH_O,
     "update(value): feeds the next bar's value (rounded to float32) and returns this bar's "
     "result as a numpy.float32"},
    {"_update_many", stream_update_many, METH_O, "update() over a float32 vector"},
    {"reset", stream_reset, METH_NOARGS,
     "Back to the state before the first bar, with the same arguments."},
    {"__reduce__", stream_reduce, METH_NOARGS, nullptr},
    {"__setstate__", stream_setstate, METH_O, nullptr},
    {"__copy__", stream_copy, METH_NOARGS, "An independent copy."},
    {"__deepcopy__", stream_deepcopy, METH_O, "An independent copy."},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef stream_getset[] = {
    {"length", stream_get, nullptr, "the look-back", reinterpret_cast<void*>(0)},
    {"smooth", stream_get, nullptr, "the smoothing's length", reinterpret_cast<void*>(1)},
    {"gaps", stream_get, nullptr, "the gap policy", reinterpret_cast<void*>(2)},
    {"bars", stream_get, nullptr,
     "how many bars have entered the computation (gaps skipped are not)",
     reinterpret_cast<void*>(3)},
    {"empty", stream_get, nullptr, "what bars without a value get (None: the marker)",
     reinterpret_cast<void*>(4)},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyGetSetDef velocity_getset[] = {
    {"seed", stream_get, nullptr, "'value' or 'empty'", reinterpret_cast<void*>(5)},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject StreamType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject VelocityType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject AccelerationType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// ---------------------------------------------------------------- module

PyObject* set_break_even(PyObject*, PyObject* arg) {
    const long long v = PyLong_AsLongLong(arg);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    const std::size_t previous = break_even_work;
    break_even_work = v < 1 ? 1 : static_cast<std::size_t>(v);
    return PyLong_FromSize_t(previous);
}

// raw(kind, values, length, smooth): the C function on a float32 vector as
// given, marker kept; for tests and benchmarks.
PyObject* raw(PyObject*, PyObject* args) {
    int kind, length, smooth;
    PyObject* values;
    if (!PyArg_ParseTuple(args, "iOii", &kind, &values, &length, &smooth)) return nullptr;
    PyArrayObject* in = float_vector(values, false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "raw takes a contiguous float32 vector");
        return nullptr;
    }
    const npy_intp n = PyArray_DIM(in, 0);
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    Py_BEGIN_ALLOW_THREADS
    if (kind == velocity)
        Zarn_Avg_Vel(x, length, smooth, static_cast<int>(n), y);
    else
        Zarn_Avg_Acc(x, length, smooth, static_cast<int>(n), y);
    Py_END_ALLOW_THREADS
    return out;
}

// slopes(x, begin, length): the mean slopes of x at indices begin ... n - 1
// (begin >= length), unsmoothed and unscaled, by the library's slope pass;
// as a float32 array of n - begin. The pieces of a series split in time
// each compute their own, x holding the length values before them.
PyObject* slopes(PyObject*, PyObject* args) {
    PyObject* values;
    Py_ssize_t begin;
    int length;
    if (!PyArg_ParseTuple(args, "Oni", &values, &begin, &length)) return nullptr;
    PyArrayObject* in = float_vector(values, false);
    const npy_intp n = in ? PyArray_DIM(in, 0) : 0;
    if (in == nullptr || length < 1 || length > max_length || begin < length || begin > n) {
        PyErr_SetString(PyExc_ValueError, "slopes takes a float32 vector, length <= begin <= its size");
        return nullptr;
    }
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    Py_BEGIN_ALLOW_THREADS
    zarn::series::avg_slope_pass(zarn::series::selected_kernel(), x, y,
                                 static_cast<std::size_t>(begin), static_cast<std::size_t>(n),
                                 length, zarn::series::arrays::apart);
    Py_END_ALLOW_THREADS
    PyObject* tail = PySequence_GetSlice(out, begin, n);
    Py_DECREF(out);
    return tail;
}

// smooth(slopes, smooth, seeded, previous): the smoothing of the library
// carried on from a state: e = slope * alpha + (1 - alpha) * previous, the
// first slope of a series (seeded false) kept as the seed. Returns (e for
// every slope as a float32 array, the last e); the state after it is
// (True, last e) unless slopes is empty.
PyObject* smooth_from(PyObject*, PyObject* args) {
    PyObject* values;
    int smooth, seeded;
    float previous;
    if (!PyArg_ParseTuple(args, "Oipf", &values, &smooth, &seeded, &previous)) return nullptr;
    PyArrayObject* in = float_vector(values, false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "smooth takes a float32 vector");
        return nullptr;
    }
    const npy_intp n = PyArray_DIM(in, 0);
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    const float alpha = 2.0f / (static_cast<float>(smooth) + 1.0f);
    const float keep = 1.0f - alpha;
    float e = previous;
    Py_BEGIN_ALLOW_THREADS
    npy_intp j = 0;
    if (!seeded && n > 0) y[j++] = e = x[0];
    for (; j < n; ++j) {
        const float t1 = x[j] * alpha;
        const float t3 = keep * e;
        y[j] = e = t1 + t3;
    }
    Py_END_ALLOW_THREADS
    return Py_BuildValue("(Nf)", out, static_cast<double>(e));
}

// meet(slopes, smooth): the smoothing over slopes from the two ends of the
// finite floats, -FLT_MAX and +FLT_MAX. Each step of it is monotone in its
// previous value, so the trajectory from any finite state lies between
// these two, and from the first index where they hold the same bits on it
// is theirs. Returns (that index, or -1 when they do not meet, the last
// value of their common trajectory).
PyObject* meet(PyObject*, PyObject* args) {
    PyObject* values;
    int smooth;
    if (!PyArg_ParseTuple(args, "Oi", &values, &smooth)) return nullptr;
    PyArrayObject* in = float_vector(values, false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "meet takes a float32 vector");
        return nullptr;
    }
    const npy_intp n = PyArray_DIM(in, 0);
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    const float alpha = 2.0f / (static_cast<float>(smooth) + 1.0f);
    const float keep = 1.0f - alpha;
    float lo = -std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::max();
    npy_intp met = -1;
    Py_BEGIN_ALLOW_THREADS
    npy_intp j = 0;
    for (; j < n; ++j) {
        const float t1 = x[j] * alpha;
        const float a = keep * lo, b = keep * hi;
        lo = t1 + a;
        hi = t1 + b;
        std::uint32_t bl, bh;
        std::memcpy(&bl, &lo, 4);
        std::memcpy(&bh, &hi, 4);
        if (bl == bh) {
            met = j;
            break;
        }
    }
    if (met >= 0) {
        for (j = met + 1; j < n; ++j) {
            const float t1 = x[j] * alpha;
            const float t3 = keep * lo;
            lo = t1 + t3;
        }
    }
    Py_END_ALLOW_THREADS
    return Py_BuildValue("(nf)", static_cast<Py_ssize_t>(met), static_cast<double>(lo));
}

PyMethodDef module_methods[] = {
    {"meet", meet, METH_VARARGS,
     "meet(slopes, smooth): where the smoothing from every finite state meets, and its end"},
    {"slopes", slopes, METH_VARARGS,
     "slopes(x, begin, length): the library's mean slopes of x at begin ... n - 1"},
    {"smooth", smooth_from, METH_VARARGS,
     "smooth(slopes, smooth, seeded, previous): the smoothing carried on from a state"},
    {"fast", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fast)), METH_FASTCALL,
     "fast(kind, values, length, smooth, empty, gaps, seed[, labelled]): a 1-D numeric "
     "array's result (with labelled, the index of a refused gap as an int), or NotImplemented "
     "for anything else"},
    {"float32", float32_of, METH_O,
     "float32(array): a 1-D numeric array as a contiguous float32 one (itself if it is), or "
     "NotImplemented"},
    {"raw", raw, METH_VARARGS, "raw(kind, values, length, smooth): the C function itself"},
    {"_set_break_even", set_break_even, METH_O,
     "Sets the work per thread below which a call stays on fewer threads; returns the old one"},
    ZARN_READER_METHODS
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "zarn._zarn",
                          "The zarn library's core, compiled into the package.", -1,
                          module_methods, nullptr, nullptr, nullptr, nullptr};

bool ready(PyTypeObject* t, const char* name, Py_ssize_t size, unsigned long flags,
           PyTypeObject* base = nullptr) {
    t->tp_name = name;
    t->tp_basicsize = size;
    t->tp_flags = Py_TPFLAGS_DEFAULT | flags;
    if (base) t->tp_base = base;
    return PyType_Ready(t) == 0;
}

}  // namespace

PyMODINIT_FUNC PyInit__zarn() {
    import_array();

    IndicatorType.tp_new = PyType_GenericNew;
    IndicatorType.tp_init = indicator_init;
    IndicatorType.tp_methods = indicator_methods;
    IndicatorType.tp_getset = indicator_getset;
    IndicatorType.tp_doc = "Indicator(kind, length, smooth, empty, gaps, seed='value'): checked "
                           "arguments of one of the two functions";
    if (!ready(&IndicatorType, "zarn._zarn.Indicator", sizeof(IndicatorObject), 0)) return nullptr;

    StreamType.tp_new = stream_new;
    StreamType.tp_dealloc = stream_dealloc;
    StreamType.tp_methods = stream_methods;
    StreamType.tp_getset = stream_getset;
    StreamType.tp_repr = stream_repr;
    StreamType.tp_doc = "The state of a stream, bar by bar.";
    if (!ready(&StreamType, "zarn._zarn.Stream", sizeof(StreamObject),
               Py_TPFLAGS_BASETYPE))
        return nullptr;
    VelocityType.tp_init = velocity_init;
    VelocityType.tp_getset = velocity_getset;
    if (!ready(&VelocityType, "zarn._zarn.VelocityStream", sizeof(StreamObject),
               Py_TPFLAGS_BASETYPE, &StreamType))
        return nullptr;
    AccelerationType.tp_init = acceleration_init;
    if (!ready(&AccelerationType, "zarn._zarn.AccelerationStream", sizeof(StreamObject),
               Py_TPFLAGS_BASETYPE, &StreamType))
        return nullptr;

    PyObject* m = PyModule_Create(&module_def);
    if (m == nullptr) return nullptr;
    if (PyModule_AddStringConstant(m, "version", ZARN_VERSION_STRING) < 0 ||
        PyModule_AddIntConstant(m, "EMPTY_VALUE_BITS", static_cast<long>(Empty_Value_Bits)) < 0 ||
        PyModule_AddIntConstant(m, "MAX_LENGTH", static_cast<long>(max_length)) < 0 ||
        PyModule_AddIntConstant(m, "MAX_SMOOTH", static_cast<long>(max_smooth)) < 0) {
        Py_DECREF(m);
        return nullptr;
    }
    PyTypeObject* types[] = {&IndicatorType, &VelocityType, &AccelerationType};
    const char* names[] = {"Indicator", "VelocityStream", "AccelerationStream"};
    for (int i = 0; i < 3; ++i) {
        Py_INCREF(types[i]);
        if (PyModule_AddObject(m, names[i], reinterpret_cast<PyObject*>(types[i])) < 0) {
            Py_DECREF(types[i]);
            Py_DECREF(m);
            return nullptr;
        }
    }
    return m;
}
