// zarn._zarn, the package's native module: what its files share.
//
//   module.cpp     the module: its method table, its types, its constants
//   args.cpp       argument checks and conversions, engine statuses as
//                  Python exceptions
//   batch.cpp      the batch calls (zarn_batch*), the thread pool over
//                  many series
//   indicator.cpp  the Indicator type: checked settings, one or many series
//   stream.cpp     VelocityStream and AccelerationStream over zarn_stream
//   carry.cpp      the Dask helpers: the core's slope pass and smoothing
//                  from a carried state
//   reader.cpp     the reader of price files (tools/csv.h), declared in
//                  reader.h
//
// Streams, gap policies and limits are the engine's (zarn_engine.h), which
// setup.py compiles in with the library's sources; this module checks what
// Python hands it and turns the engine's statuses into exceptions. Every
// file includes this header first: numpy's C API is imported once, by
// module.cpp, and shared through PY_ARRAY_UNIQUE_SYMBOL.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL zarn_python_numpy_api
#ifndef ZARN_PYTHON_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

#include <zarn.h>
#include <zarn_engine.h>
#include <zarn_fenv.h>

#include <cstddef>
#include <cstdint>

#if defined(__FAST_MATH__)
#error "build the module without -ffast-math"
#endif

namespace zarn::python {

// The defined arithmetic (zarn_fenv.h: round to nearest, gradual
// underflow) around this module's own inline arithmetic. The compiler sees
// no link between the mode's switches and the arithmetic, so the scope's
// ends are fences for memory, and pin() holds a register value in place.
template <class T>
inline void pin(T& v) {
#if defined(__GNUC__)
    __asm__ __volatile__("" : "+m"(v) : : "memory");
#else
    volatile T copy = v;
    v = copy;
#endif
}

class defined_mode {
public:
    defined_mode() {
        zarn_fp_enter(&env_);
        int fence = 0;
        pin(fence);
    }
    ~defined_mode() {
        int fence = 0;
        pin(fence);
        zarn_fp_leave(&env_);
    }
    defined_mode(const defined_mode&) = delete;
    defined_mode& operator=(const defined_mode&) = delete;

private:
    zarn_fp_env env_;
};

// ------------------------------------------------------------ args.cpp

const char* type_name(PyObject* o);

// A whole number in 1 ... largest (ZARN_MAX_LENGTH, ZARN_MAX_SMOOTH), with
// the messages of zarn._batch; false with the exception set.
bool whole_number(PyObject* o, const char* name, long long largest, long long* out);

// A real number (int, float, numpy scalar, numbers.Real) as a double; false
// without an exception set when o is none, with one when it overflows.
bool real_number(PyObject* o, double* out);

// v rounded to float32 as the defined arithmetic does (round to nearest
// even, gradual underflow), whatever mode another module set for the
// thread.
float to_float(double v);

// A real number as the float32 a stream is fed: a numpy.float32 as it is,
// any other real rounded by to_float; false as real_number.
bool real_float(PyObject* o, float* out);

// One indicator's checked arguments, in the engine's codes.
struct settings {
    int kind;    // ZARN_VELOCITY, ZARN_ACCELERATION
    int length;
    int smooth;
    int gaps;    // ZARN_GAPS_*
    int seed;    // ZARN_SEED_*
    float fill;  // what bars without a value get: the engine's `empty`
    bool raw;    // fill is the marker (empty=None)
};

bool parse_settings(int kind, PyObject* length, PyObject* smooth, PyObject* empty,
                    PyObject* gaps, PyObject* seed, settings* s);

// The names Python uses for the engine's codes.
const char* gaps_name(int gaps);
const char* seed_name(int seed);

// The first bar with a value, for the masks of the Python layer.
std::size_t first_value(const settings& s);

// A float32, one-dimensional, C-contiguous, aligned array in native byte
// order (exact: not a subclass), or null; no exception set.
PyArrayObject* float_vector(PyObject* o, bool writable, bool exact = false);
PyObject* new_vector(npy_intp n);

// A float32, two-dimensional, Fortran-ordered, aligned, native-order array.
bool fortran_float32(PyArrayObject* a);

// A one-dimensional numeric array (ints or floats, any stride, native byte
// order) as a new contiguous float32 array, or a two-dimensional one as a
// new Fortran-ordered float32 matrix; the array itself when it is one
// already; NotImplemented for anything else. Rounded as to_float does.
PyObject* to_float32(PyObject* o, bool exact);

// n bars within ZARN_MAX_COUNT, or a ValueError naming `what` (checked
// before anything is copied or allocated for them).
bool check_count(npy_intp n, const char* what);

// threads: None (0: the call decides) or a whole number (at least 1).
bool parse_threads(PyObject* o, std::size_t* out);

// The exception for a failed engine call (zarn_last_error() names the
// argument): ValueError, MemoryError, StreamBusyError; always null.
PyObject* engine_error(int status);
PyObject* engine_error(int status, const char* text);

// zarn.StreamBusyError (a RuntimeError): a stream used by a second thread
// while a first one is in a call on it. Made by module setup.
extern PyObject* StreamBusyError;

// A gap refused by gaps="error", at a bar of a series.
PyObject* gap_error_at(long long bar);

// ----------------------------------------------------------- batch.cpp

// One series through zarn_batch; ZARN_E_GAP's bar in *gap.
int compute_series(const settings& s, const float* in, std::size_t n, float* out,
                   long long* gap);

// compute_series with the GIL released; the exception set on failure
// (*gap and ZARN_E_GAP returned for a refused gap, no exception).
int compute_released(const settings& s, const float* in, std::size_t n, float* out,
                     long long* gap);

// The first series of a call on many that was refused (in series order),
// with its status, bar (for ZARN_E_GAP) and text; job == count when none.
struct refusal {
    std::size_t job;
    int status;
    long long bar;
    char text[256];
};

// Each column of a column-major rows x cols matrix x into the same column
// of y, on up to `threads` threads (0: as the work needs), the GIL
// released. False with the exception set when the pool itself fails.
bool run_columns(const settings& s, const float* x, float* y, std::size_t rows,
                 std::size_t cols, std::size_t threads, refusal* r);

// The runs x[starts[g], starts[g + 1]) each on their own into y (and with
// acceleration, a velocity's settings, both indicators in one pass: the
// velocity into y), as run_columns. starts is the caller's own copy.
bool run_groups(const settings& s, const float* x, float* y, float* acceleration,
                const std::int64_t* starts, std::size_t groups, std::size_t threads,
                refusal* r);

PyObject* fast(PyObject*, PyObject* const* args, Py_ssize_t nargs);
PyObject* vel_acc(PyObject*, PyObject* const* args, Py_ssize_t nargs);
PyObject* float32_of(PyObject*, PyObject* o);
PyObject* raw(PyObject*, PyObject* args);
PyObject* set_break_even(PyObject*, PyObject* arg);
PyObject* round_each(PyObject*, PyObject* values);

// ------------------------------------------------------- indicator.cpp

extern PyTypeObject IndicatorType;
bool ready_indicator();

// ---------------------------------------------------------- stream.cpp

extern PyTypeObject VelocityType;
extern PyTypeObject AccelerationType;
bool ready_streams();

// ----------------------------------------------------------- carry.cpp

PyObject* slopes(PyObject*, PyObject* args);
PyObject* smooth_from(PyObject*, PyObject* args);
PyObject* meet(PyObject*, PyObject* args);

}  // namespace zarn::python
