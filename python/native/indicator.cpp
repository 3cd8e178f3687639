// The Indicator type: one indicator's checked settings, which the Python
// layer keeps for a call, and its computation over one series, the columns
// of a matrix, or the runs of a long frame's groups.
#include "module.h"

#include <vector>

namespace zarn::python {

// Only the object header is set here; ready_indicator fills in the slots. It sits outside the
// unnamed namespace because PyInit__zarn's setup adds this same object to the module.
PyTypeObject IndicatorType = {PyVarObject_HEAD_INIT(nullptr, 0)};

namespace {

// No constructor runs for this struct: PyType_GenericNew hands back zeroed memory, so ready starts
// out false and s means nothing until indicator_init has stored checked settings.
struct IndicatorObject {
    PyObject_HEAD
    settings s;
    bool ready;  // __init__ has run
};

// The gate in front of the methods and getters: an object made by Indicator.__new__ alone has
// ready false and gets a ValueError instead of zeroed settings. The pointer returned points into
// the object itself, so it must not outlive it.
const settings* settings_of(PyObject* self) {
    auto* o = reinterpret_cast<IndicatorObject*>(self);
    if (o->ready) return &o->s;
    PyErr_SetString(PyExc_ValueError, "the Indicator's __init__ was not called");
    return nullptr;
}

// Python lets __init__ be called again on a live object, so each check comes before the first
// write to o. A call that fails leaves the earlier settings, and ready, as they were.
int indicator_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* names[] = {"kind", "length", "smooth", "empty", "gaps", "seed", nullptr};
    int kind;
    // Only seed is optional (after the | in the format), so only it needs a starting value; it
    // reaches parse_settings as nullptr when the caller left it out.
    PyObject *length, *smooth, *empty, *gaps, *seed = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iOOOO|O", const_cast<char**>(names), &kind,
                                     &length, &smooth, &empty, &gaps, &seed))
        return -1;
    if (kind != ZARN_VELOCITY && kind != ZARN_ACCELERATION) {
        PyErr_SetString(PyExc_ValueError, "kind is 0 (velocity) or 1 (acceleration)");
        return -1;
    }
    auto* o = reinterpret_cast<IndicatorObject*>(self);
    // Parsed into a local first, so a refusal halfway through cannot leave the object with partly
    // written settings.
    settings s;
    if (!parse_settings(kind, length, smooth, empty, gaps, seed, &s)) return -1;
    o->s = s;
    o->ready = true;
    return 0;
}

// None, or (series, bar) of the first gap refused; the exception for any
// other refusal.
PyObject* refused(const refusal& r, std::size_t count) {
    // A job equal to count stands for no refusal, since real jobs run from 0 to count - 1: with 3
    // columns, job 3 gives None and job 2 names the last column. With no jobs at all, job 0 gives
    // None as well.
    if (r.job == count) Py_RETURN_NONE;
    if (r.status != ZARN_E_GAP) return engine_error(r.status, r.text);
    return Py_BuildValue("(nL)", static_cast<Py_ssize_t>(r.job), r.bar);
}

// compute(values, out=None): one float32 vector; the result array, or the
// index (an int) of the first gap that gaps="error" refuses.
PyObject* indicator_compute(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    const settings* s = settings_of(self);
    if (s == nullptr) return nullptr;
    if (nargs < 1 || nargs > 2) {
        PyErr_SetString(PyExc_TypeError, "compute(values, out=None)");
        return nullptr;
    }
    // The input has to be float32 and contiguous already; nothing is converted here, because the
    // computation reads straight from its data pointer.
    PyArrayObject* in = float_vector(args[0], false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "compute takes a contiguous float32 vector");
        return nullptr;
    }
    const npy_intp n = PyArray_DIM(in, 0);
    if (!check_count(n, "values")) return nullptr;
    PyObject* out;
    if (nargs == 2 && args[1] != Py_None) {
        PyArrayObject* o = float_vector(args[1], true);
        // The null test must stay first, as PyArray_DIM would read through the pointer.
        if (o == nullptr || PyArray_DIM(o, 0) != n) {
            PyErr_SetString(PyExc_TypeError, "out must be a writable float32 vector of its size");
            return nullptr;
        }
        // args[1] is borrowed from the caller. Taking a reference here makes both branches own
        // exactly one, which is either returned or dropped below.
        out = args[1];
        Py_INCREF(out);
    } else {
        out = new_vector(n);
        if (out == nullptr) return nullptr;
    }
    long long gap = -1;
    const int status = compute_released(
        *s, static_cast<const float*>(PyArray_DATA(in)), static_cast<std::size_t>(n),
        static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out))), &gap);
    // The caller tells the outcomes apart by type: the array on success, an int such as 7 when the
    // gap at index 7 is refused. Any other status returns nullptr, which Python accepts only with
    // an exception set, so compute_released must have set one by then.
    if (status == ZARN_OK) return out;
    Py_DECREF(out);
    return status == ZARN_E_GAP ? PyLong_FromLongLong(gap) : nullptr;
}


// columns(matrix, out, threads): every column of a Fortran-ordered float32
// matrix into the same columns of out. None, or (column, bar) of the first
// gap refused.
PyObject* indicator_columns(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    const settings* s = settings_of(self);
    if (s == nullptr) return nullptr;
    // The count is tested first so that args[0] and args[1] are read only when they exist, and the
    // array checks have to pass before the casts below.
    if (nargs != 3 || !PyArray_Check(args[0]) || !PyArray_Check(args[1])) {
        PyErr_SetString(PyExc_TypeError, "columns(matrix, out, threads)");
        return nullptr;
    }
    auto* in = reinterpret_cast<PyArrayObject*>(args[0]);
    auto* out = reinterpret_cast<PyArrayObject*>(args[1]);
    if (!fortran_float32(in) || !fortran_float32(out) || !PyArray_ISWRITEABLE(out) ||
        PyArray_DIM(in, 0) != PyArray_DIM(out, 0) || PyArray_DIM(in, 1) != PyArray_DIM(out, 1)) {
        PyErr_SetString(PyExc_TypeError,
                        "columns takes two Fortran-ordered float32 matrices of one shape");
        return nullptr;
    }
    std::size_t threads;
    // The count checked is the rows, the length of one series, and not rows times columns.
    if (!parse_threads(args[2], &threads) || !check_count(PyArray_DIM(in, 0), "each column"))
        return nullptr;
    const auto rows = static_cast<std::size_t>(PyArray_DIM(in, 0));
    const auto cols = static_cast<std::size_t>(PyArray_DIM(in, 1));
    refusal r;
    // A false result means an exception is already set. A true one can still carry a refused gap
    // in r, which refused() turns into the (column, bar) pair.
    if (!run_columns(*s, static_cast<const float*>(PyArray_DATA(in)),
                     static_cast<float*>(PyArray_DATA(out)), rows, cols, threads, &r))
        return nullptr;
    return refused(r, cols);
}

// groups(values, out, starts, threads[, acceleration]): the runs
// values[starts[g], starts[g + 1]) each on their own (starts: int64, from 0
// to the size); with acceleration (a velocity's settings), both indicators
// in one pass, the velocity into out. None, or (group, bar) of the first
// gap refused.
PyObject* indicator_groups(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    const settings* s = settings_of(self);
    if (s == nullptr) return nullptr;
    if (nargs != 4 && nargs != 5) {
        PyErr_SetString(PyExc_TypeError, "groups(values, out, starts, threads[, acceleration])");
        return nullptr;
    }
    PyArrayObject* in = float_vector(args[0], false);
    PyArrayObject* out = float_vector(args[1], true);
    PyArrayObject* acc = nargs == 5 && args[4] != Py_None ? float_vector(args[4], true) : nullptr;
    // acc is null both when no acceleration was asked for and when float_vector turned the
    // argument down; both tells the two apart, so the second is an error and the first is not.
    const bool both = nargs == 5 && args[4] != Py_None;
    if (in == nullptr || out == nullptr || (both && acc == nullptr) || !PyArray_Check(args[2]) ||
        PyArray_DIM(in, 0) != PyArray_DIM(out, 0) ||
        (both && PyArray_DIM(acc, 0) != PyArray_DIM(in, 0))) {
        PyErr_SetString(PyExc_TypeError, "groups takes float32 vectors of one size");
        return nullptr;
    }
    if (both && s->kind != ZARN_VELOCITY) {
        PyErr_SetString(PyExc_ValueError, "groups with acceleration takes a velocity's settings");
        return nullptr;
    }
    auto* st = reinterpret_cast<PyArrayObject*>(args[2]);
    // The data is read below as plain std::int64_t, so it must be contiguous, aligned and in
    // native byte order. At least one entry is required because count is the size less one, which
    // would wrap round for an empty vector.
    if (PyArray_TYPE(st) != NPY_INT64 || PyArray_NDIM(st) != 1 || !PyArray_ISCARRAY_RO(st) ||
        !PyArray_ISNOTSWAPPED(st) || PyArray_DIM(st, 0) < 1) {
        PyErr_SetString(PyExc_TypeError, "starts must be a contiguous int64 vector");
        return nullptr;
    }
    std::size_t threads;
    if (!parse_threads(args[3], &threads)) return nullptr;
    // Checked and used from a copy: another thread may write to starts
    // while the groups are computed without the GIL.
    const auto n = static_cast<std::int64_t>(PyArray_DIM(in, 0));
    const auto* given = static_cast<const std::int64_t*>(PyArray_DATA(st));
    std::vector<std::int64_t> starts;
    // A C++ exception must not pass through Python's C frames, so a failed allocation becomes a
    // MemoryError here.
    try {
        starts.assign(given, given + PyArray_DIM(st, 0));
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return nullptr;
    }
    const std::size_t count = starts.size() - 1;
    // Visits all count + 1 bounds, so each run lies inside the values. For n = 5, starts 0, 3, 3,
    // 5 pass as three runs, the middle one empty, while 0, 4 fail because the last is not 5. A
    // lone 0 passes only when n is 0, and gives no groups.
    for (std::size_t g = 0; g <= count; ++g) {
        if (starts[g] < 0 || starts[g] > n || (g > 0 && starts[g] < starts[g - 1]) ||
            (g == 0 && starts[g] != 0) || (g == count && starts[g] != n)) {
            PyErr_SetString(PyExc_ValueError, "starts must rise from 0 to the size");
            return nullptr;
        }
    }
    // A null pointer tells run_groups that only the settings' own indicator is wanted.
    float* acceleration = both ? static_cast<float*>(PyArray_DATA(acc)) : nullptr;
    refusal r;
    if (!run_groups(*s, static_cast<const float*>(PyArray_DATA(in)),
                    static_cast<float*>(PyArray_DATA(out)), acceleration, starts.data(), count,
                    threads, &r))
        return nullptr;
    return refused(r, count);
}

// One getter serves every attribute: which is not a real pointer but the small number stored in
// indicator_getset, cast back to an integer to pick the case.
PyObject* indicator_get(PyObject* self, void* which) {
    const settings* s = settings_of(self);
    if (s == nullptr) return nullptr;
    switch (reinterpret_cast<std::intptr_t>(which)) {
        case 0: return PyLong_FromLong(s->length);
        case 1: return PyLong_FromLong(s->smooth);
        case 2: return PyLong_FromSize_t(first_value(*s));
        case 3: return PyUnicode_FromString(gaps_name(s->gaps));
        case 4: return PyFloat_FromDouble(static_cast<double>(s->fill));
        default: return PyLong_FromLong(s->kind);
    }
}

// METH_FASTCALL functions take an argument array and a count, which PyCFunction does not describe,
// hence the cast by way of void (*)(). The compiler no longer checks the signature, so the flag
// must match the function.
PyMethodDef indicator_methods[] = {
    {"compute", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indicator_compute)),
     METH_FASTCALL, "compute(values, out=None): one float32 vector"},
    {"columns", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indicator_columns)),
     METH_FASTCALL, "columns(matrix, out, threads): each column of a Fortran-ordered matrix"},
    {"groups", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indicator_groups)),
     METH_FASTCALL,
     "groups(values, out, starts, threads[, acceleration]): each run on its own"},
    {nullptr, nullptr, 0, nullptr}};

// The last number of each entry must agree with the switch in indicator_get: a number without a
// case there falls to the default and returns the kind. The null setters make the attributes
// read-only.
PyGetSetDef indicator_getset[] = {
    {"length", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(0)},
    {"smooth", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(1)},
    {"first", indicator_get, nullptr, "the first bar with a value", reinterpret_cast<void*>(2)},
    {"gaps", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(3)},
    {"fill", indicator_get, nullptr, "what bars without a value hold", reinterpret_cast<void*>(4)},
    {"kind", indicator_get, nullptr, nullptr, reinterpret_cast<void*>(5)},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

}  // namespace

// Must succeed before the type is added to the module. Without Py_TPFLAGS_BASETYPE Python code
// cannot subclass it. No tp_dealloc is set, so the inherited one frees the memory without running
// a C++ destructor: settings must not come to own anything that needs releasing.
bool ready_indicator() {
    IndicatorType.tp_name = "zarn._zarn.Indicator";
    IndicatorType.tp_basicsize = sizeof(IndicatorObject);
    IndicatorType.tp_flags = Py_TPFLAGS_DEFAULT;
    IndicatorType.tp_new = PyType_GenericNew;
    IndicatorType.tp_init = indicator_init;
    IndicatorType.tp_methods = indicator_methods;
    IndicatorType.tp_getset = indicator_getset;
    IndicatorType.tp_doc = "Indicator(kind, length, smooth, empty, gaps, seed='value'): checked "
                           "arguments of one of the two functions";
    return PyType_Ready(&IndicatorType) == 0;
}

}  // namespace zarn::python
