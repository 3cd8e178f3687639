// zarn._zarn: the module's setup. The functions of every file of native/
// are registered here, in the method table; the types and the exception in
// PyInit__zarn. A file that adds functions declares them in module.h and
// lists them below.
#define ZARN_PYTHON_IMPORTS_NUMPY
#include "module.h"
#include "reader.h"

namespace zarn::python {
namespace {

// Keeps the cast for METH_FASTCALL functions in one place. The METH_O and METH_VARARGS entries are
// listed without it, so the compiler still checks their signatures.
template <class F>
PyCFunction fastcall(F* f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Python keeps pointing into this table, so it must last as long as the module, and the null entry
// marks its end. No comma follows ZARN_READER_METHODS, so the macro has to supply its own.
PyMethodDef module_methods[] = {
    // batch.cpp
    {"fast", fastcall(fast), METH_FASTCALL,
     "fast(kind, values, length, smooth, empty, gaps, seed[, labelled]): a 1-D numeric "
     "array's result (with labelled, the index of a refused gap as an int), or NotImplemented "
     "for anything else"},
    {"vel_acc", fastcall(vel_acc), METH_FASTCALL,
     "vel_acc(values, length, smooth, empty, gaps, seed): (velocity, acceleration) of a "
     "float32 vector in one pass, or the index of a refused gap as an int"},
    {"float32", float32_of, METH_O,
     "float32(array): a 1-D numeric array as a contiguous float32 one (itself if it is), or "
     "NotImplemented"},
    {"raw", raw, METH_VARARGS, "raw(kind, values, length, smooth): the C function itself"},
    {"_round", round_each, METH_O,
     "_round(values): a float64 vector rounded to float32 by the module's own rounding"},
    {"_set_break_even", set_break_even, METH_O,
     "Sets the work per thread below which a call stays on fewer threads; returns the old one"},
    // carry.cpp
    {"meet", meet, METH_VARARGS,
     "meet(slopes, smooth): where the smoothing from every finite state meets, and its end"},
    {"slopes", slopes, METH_VARARGS,
     "slopes(x, begin, length): the library's mean slopes of x at begin ... n - 1"},
    {"smooth", smooth_from, METH_VARARGS,
     "smooth(slopes, smooth, seeded, previous): the smoothing carried on from a state"},
    // reader.cpp: the reader of price files (tools/csv.h)
    ZARN_READER_METHODS
    {nullptr, nullptr, 0, nullptr}};

// The size of -1 says that the module keeps its state in globals, here the static types and
// StreamBusyError, and so does not support sub-interpreters.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "zarn._zarn",
                          "The zarn library's core and engine, compiled into the package.", -1,
                          module_methods, nullptr, nullptr, nullptr, nullptr};

// PyModule_AddObject takes over a reference only when it succeeds. The one added first is
// therefore dropped by hand on failure, and the globals passed in keep their own either way.
bool add(PyObject* m, const char* name, PyObject* o) {
    Py_INCREF(o);
    if (PyModule_AddObject(m, name, o) == 0) return true;
    Py_DECREF(o);
    return false;
}

PyObject* init() {
    // The types are made ready before they are added below, as a static type may not be used until
    // PyType_Ready has filled it in.
    if (!ready_indicator() || !ready_streams()) return nullptr;
    // Created once and kept in the global, so a repeated setup hands out the same class and
    // existing except clauses still match it.
    if (StreamBusyError == nullptr) {
        StreamBusyError = PyErr_NewExceptionWithDoc(
            "zarn.StreamBusyError",
            "A stream was used by a thread while another thread's call on it was running. A "
            "stream takes one thread at a time: give each thread its own, or hold a lock.",
            PyExc_RuntimeError, nullptr);
        if (StreamBusyError == nullptr) return nullptr;
    }
    PyObject* m = PyModule_Create(&module_def);
    if (m == nullptr) return nullptr;
    // The chain stops at the first failure, whose exception is then the one Python reports;
    // dropping m also releases what was already added.
    const bool ok =
        PyModule_AddStringConstant(m, "version", ZARN_VERSION_STRING) == 0 &&
        PyModule_AddIntConstant(m, "EMPTY_VALUE_BITS", static_cast<long>(Empty_Value_Bits)) == 0 &&
        PyModule_AddIntConstant(m, "MAX_LENGTH", ZARN_MAX_LENGTH) == 0 &&
        PyModule_AddIntConstant(m, "MAX_SMOOTH", ZARN_MAX_SMOOTH) == 0 &&
        PyModule_AddIntConstant(m, "MAX_COUNT", ZARN_MAX_COUNT) == 0 &&
        add(m, "Indicator", reinterpret_cast<PyObject*>(&IndicatorType)) &&
        add(m, "VelocityStream", reinterpret_cast<PyObject*>(&VelocityType)) &&
        add(m, "AccelerationStream", reinterpret_cast<PyObject*>(&AccelerationType)) &&
        add(m, "StreamBusyError", StreamBusyError);
    if (!ok) {
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}

}  // namespace
}  // namespace zarn::python

// Python finds this function by name, PyInit_ followed by _zarn, so it stays outside the
// namespaces. import_array loads NumPy's function table and must come before any PyArray call; on
// failure it returns nullptr from here itself.
PyMODINIT_FUNC PyInit__zarn() {
    import_array();
    return zarn::python::init();
}
