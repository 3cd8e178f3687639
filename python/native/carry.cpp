// The Dask helpers (zarn._carry): the pieces of one series split in time,
// each computed with the core's own slope pass and smoothing, and the
// smoothing carried on from the state the piece before ended in. Each runs
// in the defined arithmetic, as the engine's calls do.
#include "module.h"

#include <cstring>
#include <limits>

#include "engine/engine.h"
#include "series/series.h"
#include "series/smoothing_step.h"

namespace zarn::python {
namespace {

bool valid_smooth(int smooth) {
    if (smooth >= 1) return true;
    PyErr_Format(PyExc_ValueError, "smooth must be a whole number in 1 ... %d, got %d",
                 ZARN_MAX_SMOOTH, smooth);
    return false;
}

PyObject* vector_argument(PyObject* values, const char* function) {
    PyArrayObject* in = float_vector(values, false);
    if (in == nullptr) PyErr_Format(PyExc_TypeError, "%s takes a float32 vector", function);
    return reinterpret_cast<PyObject*>(in);
}

float* data_of(PyObject* array) {
    return static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)));
}

}  // namespace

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
    if (in == nullptr || length < 1 || length > ZARN_MAX_LENGTH || begin < length || begin > n) {
        PyErr_SetString(PyExc_ValueError,
                        "slopes takes a float32 vector, length <= begin <= its size");
        return nullptr;
    }
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    float* y = data_of(out);
    Py_BEGIN_ALLOW_THREADS
    {
        const defined_mode mode;
        series::avg_slope_pass(engine::current_kernel(), x, y, static_cast<std::size_t>(begin),
                               static_cast<std::size_t>(n), length, series::arrays::apart);
    }
    Py_END_ALLOW_THREADS
    PyObject* tail = PySequence_GetSlice(out, begin, n);  // a view
    Py_DECREF(out);
    return tail;
}

// smooth(slopes, smooth, seeded, previous): the library's smoothing carried
// on from a state: e = slope * alpha + (1 - alpha) * previous, the first
// slope of a series (seeded false) kept as the seed. Returns (e for every
// slope as a float32 array, the last e); the state after it is (True, last
// e) unless slopes is empty.
PyObject* smooth_from(PyObject*, PyObject* args) {
    PyObject* values;
    int smooth, seeded;
    float previous;
    if (!PyArg_ParseTuple(args, "Oipf", &values, &smooth, &seeded, &previous)) return nullptr;
    PyObject* in = vector_argument(values, "smooth");
    if (in == nullptr || !valid_smooth(smooth)) return nullptr;
    const npy_intp n = PyArray_DIM(reinterpret_cast<PyArrayObject*>(in), 0);
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    float* y = data_of(out);
    if (n > 0) std::memcpy(y, data_of(in), static_cast<std::size_t>(n) * sizeof(float));
    series::smoothing s{};
    Py_BEGIN_ALLOW_THREADS
    {
        const defined_mode mode;
        pin(previous);
        s = series::unscaled_smoothing(series::smoothing_alpha(smooth));
        s.previous = previous;
        s.seeded = seeded != 0;
        series::smooth(s, y, 0, static_cast<std::size_t>(n));
        pin(s);
    }
    Py_END_ALLOW_THREADS
    return Py_BuildValue("(Nf)", out, static_cast<double>(s.previous));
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
    PyObject* in = vector_argument(values, "meet");
    if (in == nullptr || !valid_smooth(smooth)) return nullptr;
    const npy_intp n = PyArray_DIM(reinterpret_cast<PyArrayObject*>(in), 0);
    const float* x = data_of(in);
    npy_intp met = -1;
    float end = 0.0f;
    Py_BEGIN_ALLOW_THREADS
    {
        const defined_mode mode;
        series::smoothing lo = series::unscaled_smoothing(series::smoothing_alpha(smooth));
        series::smoothing hi = lo;
        lo.previous = -std::numeric_limits<float>::max();
        hi.previous = std::numeric_limits<float>::max();
        lo.seeded = hi.seeded = true;
        for (npy_intp j = 0; j < n; ++j) {
            // One step of each, on a copy of the slope (the step writes it).
            float a = x[j], b = x[j];
            series::smooth_block(lo, &a, 0, 1);
            series::smooth_block(hi, &b, 0, 1);
            if (series::float_bits(lo.previous) == series::float_bits(hi.previous)) {
                met = j;
                break;
            }
        }
        if (met >= 0) {
            for (npy_intp j = met + 1; j < n; ++j) {
                float a = x[j];
                series::smooth_block(lo, &a, 0, 1);
            }
        }
        end = lo.previous;
        pin(end);
        pin(met);
    }
    Py_END_ALLOW_THREADS
    return Py_BuildValue("(nf)", static_cast<Py_ssize_t>(met), static_cast<double>(end));
}

}  // namespace zarn::python
