// Argument checks and conversions, with the messages of the Python layer,
// and the engine's statuses as Python exceptions.
#include "module.h"

#include <cstdint>
#include <cstring>

namespace zarn::python {

PyObject* StreamBusyError = nullptr;

namespace {

bool is_bool(PyObject* o) { return PyBool_Check(o) || PyArray_IsScalar(o, Bool); }

struct named {
    const char* name;
    int code;
};

// In the order the messages list them.
constexpr named gap_policies[] = {
    {"skip", ZARN_GAPS_SKIP}, {"propagate", ZARN_GAPS_PROPAGATE}, {"error", ZARN_GAPS_ERROR}};
constexpr named seeds[] = {{"value", ZARN_SEED_VALUE}, {"empty", ZARN_SEED_EMPTY}};

template <std::size_t n>
bool choice(PyObject* o, const char* what, const named (&allowed)[n], int* out) {
    if (PyUnicode_Check(o)) {
        for (const named& a : allowed) {
            if (PyUnicode_CompareWithASCIIString(o, a.name) == 0) {
                *out = a.code;
                return true;
            }
        }
    }
    if constexpr (n == 3)
        PyErr_Format(PyExc_ValueError, "%s must be one of '%s', '%s', '%s', got %R", what,
                     allowed[0].name, allowed[1].name, allowed[2].name, o);
    else
        PyErr_Format(PyExc_ValueError, "%s must be one of '%s', '%s', got %R", what,
                     allowed[0].name, allowed[1].name, o);
    return false;
}

template <std::size_t n>
const char* name_of(const named (&table)[n], int code) {
    for (const named& a : table)
        if (a.code == code) return a.name;
    return "?";
}

// The float32 that bars without a value get; false with an error set.
bool check_empty(PyObject* o, float* fill, bool* raw) {
    *raw = o == Py_None;
    if (*raw) {
        *fill = Empty_Value;
        return true;
    }
    double v;
    if (!real_number(o, &v)) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError, "empty must be a real number or None, not %s",
                         type_name(o));
        return false;
    }
    *fill = to_float(v);
    return true;
}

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

// n values of type_size bytes a stride apart, as floats (is_float: binary
// floating point, else integers, signed or not).
void narrow_any(const char* x, npy_intp stride, npy_intp n, int size, bool is_float,
                bool is_signed, float* y) {
    if (is_float) {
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
}


}  // namespace

const char* type_name(PyObject* o) { return _PyType_Name(Py_TYPE(o)); }

float to_float(double v) {
    // Rounded to nearest even in integer arithmetic, so that no mode of the
    // thread (rounding, flush-to-zero, denormals-are-zero) reaches it, and
    // without reading the mode (stmxcsr cost a stream update a sixth of its
    // time): the bits of the conversion in the defined mode, which
    // test_conversion.py checks against the hardware's.
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    const auto sign = static_cast<std::uint32_t>(b >> 32) & 0x80000000u;
    const int e = static_cast<int>((b >> 52) & 0x7FF);
    const std::uint64_t m = b & ((std::uint64_t{1} << 52) - 1);
    std::uint32_t r;
    if (e == 0x7FF) {
        // An infinity, or a NaN quieted with the top of its payload.
        r = sign | 0x7F800000u | (m != 0 ? 0x400000u | static_cast<std::uint32_t>(m >> 29) : 0u);
    } else if (e - 1023 + 127 >= 0xFF) {
        r = sign | 0x7F800000u;  // beyond float32: an infinity
    } else {
        const int fe = e - 1023 + 127;  // the float's biased exponent, if normal
        const std::uint64_t full = e == 0 ? m : m | (std::uint64_t{1} << 52);
        // Bits dropped: 29 for a normal result, more for a subnormal one
        // (a double subnormal counts as exponent 1 without the leading bit).
        const int shift = fe > 0 ? 29 : 926 - (e == 0 ? 1 : e);
        if (shift >= 64) {
            r = sign;  // below half the least subnormal: zero
        } else {
            std::uint64_t q = full >> shift;
            const std::uint64_t rest = full & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (q & 1) != 0)) ++q;
            // A carry out of the significand raises the exponent (to an
            // infinity past the largest float, to the least normal past
            // the subnormals).
            r = sign | (fe > 0 ? (static_cast<std::uint32_t>(fe - 1) << 23) +
                                     static_cast<std::uint32_t>(q)
                               : static_cast<std::uint32_t>(q));
        }
    }
    float f;
    std::memcpy(&f, &r, sizeof f);
    return f;
}

bool real_float(PyObject* o, float* out) {
    if (PyFloat_CheckExact(o)) {
        *out = to_float(PyFloat_AS_DOUBLE(o));
        return true;
    }
    if (PyArray_IsScalar(o, Float)) {
        *out = PyArrayScalar_VAL(o, Float);
        return true;
    }
    double v;
    if (!real_number(o, &v)) return false;
    *out = to_float(v);
    return true;
}

const char* gaps_name(int gaps) { return name_of(gap_policies, gaps); }
const char* seed_name(int seed) { return name_of(seeds, seed); }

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
    if (is_bool(o)) return false;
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
    if (!real) return false;
    const double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) {
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_ValueError,
                         "value %R is too large for a float (float32 holds up to about 3.4e38)",
                         o);
        }
        return false;
    }
    *out = v;
    return true;
}

bool parse_settings(int kind, PyObject* length, PyObject* smooth, PyObject* empty,
                    PyObject* gaps, PyObject* seed, settings* s) {
    long long l, m;
    if (!whole_number(length, "length", ZARN_MAX_LENGTH, &l)) return false;
    if (!whole_number(smooth, "smooth", ZARN_MAX_SMOOTH, &m)) return false;
    s->kind = kind;
    s->length = static_cast<int>(l);
    s->smooth = static_cast<int>(m);
    if (!check_empty(empty, &s->fill, &s->raw)) return false;
    if (!choice(gaps, "gaps", gap_policies, &s->gaps)) return false;
    s->seed = ZARN_SEED_VALUE;
    if (seed != nullptr && !choice(seed, "seed", seeds, &s->seed)) return false;
    return true;
}

std::size_t first_value(const settings& s) {
    const auto length = static_cast<std::size_t>(s.length);
    if (s.kind == ZARN_ACCELERATION) return 2 * length + 1;
    return s.seed == ZARN_SEED_EMPTY ? length + 1 : length;
}

PyArrayObject* float_vector(PyObject* o, bool writable, bool exact) {
    // exact: not a subclass, whose meaning (a mask, ...) a plain array lacks.
    if (exact ? !PyArray_CheckExact(o) : !PyArray_Check(o)) return nullptr;
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    if (PyArray_TYPE(a) != NPY_FLOAT32 || PyArray_NDIM(a) != 1 || !PyArray_ISCARRAY_RO(a) ||
        !PyArray_ISNOTSWAPPED(a))
        return nullptr;
    if (writable && !PyArray_ISWRITEABLE(a)) return nullptr;
    return a;
}

bool fortran_float32(PyArrayObject* a) {
    return PyArray_TYPE(a) == NPY_FLOAT32 && PyArray_NDIM(a) == 2 && PyArray_IS_F_CONTIGUOUS(a) &&
           PyArray_ISALIGNED(a) && PyArray_ISNOTSWAPPED(a);
}

PyObject* new_vector(npy_intp n) { return PyArray_SimpleNew(1, &n, NPY_FLOAT32); }

PyObject* to_float32(PyObject* o, bool exact) {
    if (float_vector(o, false, exact) != nullptr) {
        Py_INCREF(o);
        return o;
    }
    if (exact ? !PyArray_CheckExact(o) : !PyArray_Check(o)) Py_RETURN_NOTIMPLEMENTED;
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    const int ndim = PyArray_NDIM(a);
    if (ndim == 2 && fortran_float32(a)) {
        Py_INCREF(o);
        return o;
    }
    if ((ndim != 1 && ndim != 2) || !PyArray_ISNOTSWAPPED(a) || !PyArray_ISALIGNED(a))
        Py_RETURN_NOTIMPLEMENTED;
    if (!PyArray_ISFLOAT(a) && !PyArray_ISINTEGER(a)) Py_RETURN_NOTIMPLEMENTED;
    const int size = static_cast<int>(PyArray_ITEMSIZE(a));
    if (PyArray_ISFLOAT(a) ? size != 4 && size != 8 : size > 8) Py_RETURN_NOTIMPLEMENTED;
    npy_intp dims[2] = {PyArray_DIM(a, 0), ndim == 2 ? PyArray_DIM(a, 1) : 1};
    PyObject* out = PyArray_New(&PyArray_Type, ndim, dims, NPY_FLOAT32, nullptr, nullptr, 0,
                                ndim == 2 ? NPY_ARRAY_F_CONTIGUOUS : 0, nullptr);
    if (out == nullptr) return nullptr;
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    const char* x = static_cast<const char*>(PyArray_DATA(a));
    const npy_intp rows = dims[0], cols = dims[1];
    const npy_intp row_stride = PyArray_STRIDE(a, 0), col_stride = ndim == 2 ? PyArray_STRIDE(a, 1) : 0;
    const bool is_float = PyArray_ISFLOAT(a), is_signed = PyArray_ISSIGNED(a);
    // The input may change under another thread meanwhile (its values, not
    // its size): the copy is then of some of its values, never beyond it.
    Py_BEGIN_ALLOW_THREADS
    {
        // The loads and stores, and so the conversions between them, stay
        // between the mode's switches.
        const defined_mode mode;
        for (npy_intp c = 0; c < cols; ++c)
            narrow_any(x + c * col_stride, row_stride, rows, size, is_float, is_signed,
                       y + c * rows);
    }
    Py_END_ALLOW_THREADS
    return out;
}

bool check_count(npy_intp n, const char* what) {
    if (n <= ZARN_MAX_COUNT) return true;
    PyErr_Format(PyExc_ValueError, "%s has %zd bars; the library takes at most 2**31 - 1", what,
                 static_cast<Py_ssize_t>(n));
    return false;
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

PyObject* engine_error(int status, const char* text) {
    switch (status) {
        case ZARN_E_MEMORY:
            PyErr_Format(PyExc_MemoryError, "%s", text);
            break;
        case ZARN_E_BUSY:
            PyErr_Format(StreamBusyError, "%s", text);
            break;
        case ZARN_E_STATE:
        case ZARN_E_VERSION:
            PyErr_Format(PyExc_ValueError, "not a stream's saved state: %s", text);
            break;
        default:  // ZARN_E_ARGUMENT, and a gap a caller did not name itself
            PyErr_Format(PyExc_ValueError, "%s", text);
    }
    return nullptr;
}

PyObject* engine_error(int status) { return engine_error(status, zarn_last_error()); }

PyObject* gap_error_at(long long bar) {
    PyErr_Format(PyExc_ValueError,
                 "gap (NaN) at bar %lld; pass gaps='skip' to compute over the bars with a "
                 "value, or gaps='propagate'",
                 bar);
    return nullptr;
}

}  // namespace zarn::python
