// The batch calls: one series, both indicators of one series, and many
// series on a pool of threads, each through the engine's checked batch
// entry points (zarn_batch, zarn_batch_f64, zarn_batch_vel_acc), which
// hold the gap policies and the limits. The GIL is released only around
// the engine's work; every exception is raised after it is taken back.
#include "module.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn::python {
namespace {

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
    const std::size_t terms = static_cast<std::size_t>(s.kind == ZARN_VELOCITY ? 1 : 2) *
                              static_cast<std::size_t>(std::min(s.length, 64));
    const std::size_t work = bars * std::max<std::size_t>(terms, 4);
    std::size_t t = std::max<std::size_t>(1, work / std::max<std::size_t>(1, break_even_work));
    return std::min({t, jobs, available_cores()});
}

// The job's status; for a refused gap its bar (this thread's last error).
int outcome(int status, long long* bar) {
    *bar = status == ZARN_E_GAP ? zarn_last_error_index() : -1;
    return status;
}

// f(job, &bar) -> engine status for jobs 0 ... count - 1 on `threads`
// threads; the first refused job (in job order) into *r. Runs without the
// GIL: false when a vector or a thread of the pool itself could not be had.
template <class F>
bool each_job(std::size_t count, std::size_t threads, F f, refusal* r) noexcept {
    r->job = count;
    r->status = ZARN_OK;
    r->bar = -1;
    r->text[0] = '\0';
    try {
        std::atomic<std::size_t> next{0};
        std::mutex first;  // guards *r
        auto worker = [&]() {
            for (;;) {
                const std::size_t j = next.fetch_add(1);
                if (j >= count) return;
                long long bar = -1;
                const int status = f(j, &bar);
                if (status == ZARN_OK) continue;
                {
                    const std::lock_guard<std::mutex> hold(first);
                    if (j < r->job) {
                        r->job = j;
                        r->status = status;
                        r->bar = bar;
                        std::snprintf(r->text, sizeof r->text, "%s", zarn_last_error());
                    }
                }
                // Out of memory: the rest would fail too.
                if (status == ZARN_E_MEMORY) next = count;
            }
        };
        threads = std::max<std::size_t>(1, std::min(threads, count));
        if (threads == 1) {
            worker();
        } else {
            std::vector<std::thread> pool;
            pool.reserve(threads - 1);
            try {
                for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
            } catch (const std::exception&) {
                // Fewer threads than asked for: the ones that started do the work.
            }
            worker();
            for (auto& t : pool) t.join();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The settings' indicator over one series of doubles or floats.
int compute_any(const settings& s, const void* in, bool doubles, std::size_t n, float* out,
                long long* gap) {
    const int status =
        doubles ? zarn_batch_f64(s.kind, static_cast<const double*>(in), n, s.length, s.smooth,
                                 s.gaps, s.seed, s.fill, out)
                : zarn_batch(s.kind, static_cast<const float*>(in), n, s.length, s.smooth,
                             s.gaps, s.seed, s.fill, out);
    return outcome(status, gap);
}

// A numpy array the batch can read as it is: float64 or float32,
// one-dimensional, C-contiguous, aligned, native byte order.
bool direct_doubles(PyArrayObject* a) {
    return PyArray_TYPE(a) == NPY_FLOAT64 && PyArray_NDIM(a) == 1 && PyArray_ISCARRAY_RO(a) &&
           PyArray_ISNOTSWAPPED(a);
}

// values as something the batch reads: a new reference to a float32 or
// float64 vector (*doubles says which), NotImplemented, or null.
PyObject* batch_input(PyObject* values, bool* doubles) {
    *doubles = PyArray_CheckExact(values) &&
               direct_doubles(reinterpret_cast<PyArrayObject*>(values));
    if (*doubles) {
        Py_INCREF(values);
        return values;
    }
    return to_float32(values, true);
}

// The pool run for run_columns and run_groups, the GIL released around it.
template <class F>
bool run_pool(std::size_t count, std::size_t threads, F f, refusal* r) {
    bool ok;
    Py_BEGIN_ALLOW_THREADS
    ok = each_job(count, threads, f, r);
    Py_END_ALLOW_THREADS
    if (!ok) PyErr_NoMemory();
    return ok;
}

}  // namespace

int compute_series(const settings& s, const float* in, std::size_t n, float* out,
                   long long* gap) {
    return compute_any(s, in, false, n, out, gap);
}

int compute_released(const settings& s, const float* in, std::size_t n, float* out,
                     long long* gap) {
    int status;
    Py_BEGIN_ALLOW_THREADS
    status = compute_series(s, in, n, out, gap);
    Py_END_ALLOW_THREADS
    if (status != ZARN_OK && status != ZARN_E_GAP) engine_error(status);
    return status;
}

bool run_columns(const settings& s, const float* x, float* y, std::size_t rows,
                 std::size_t cols, std::size_t threads, refusal* r) {
    if (threads == 0) threads = auto_threads(s, cols, rows * cols);
    return run_pool(cols, threads, [&](std::size_t c, long long* bar) {
        return compute_series(s, x + c * rows, rows, y + c * rows, bar);
    }, r);
}

bool run_groups(const settings& s, const float* x, float* y, float* acceleration,
                const std::int64_t* starts, std::size_t groups, std::size_t threads,
                refusal* r) {
    if (threads == 0) {
        settings work = s;
        if (acceleration != nullptr) work.kind = ZARN_ACCELERATION;  // the work of both
        threads = auto_threads(work, groups, static_cast<std::size_t>(starts[groups]));
    }
    return run_pool(groups, threads, [&](std::size_t g, long long* bar) {
        const auto lo = static_cast<std::size_t>(starts[g]);
        const auto size = static_cast<std::size_t>(starts[g + 1]) - lo;
        if (acceleration == nullptr) return compute_series(s, x + lo, size, y + lo, bar);
        return outcome(zarn_batch_vel_acc(x + lo, size, s.length, s.smooth, s.gaps, s.seed,
                                          s.fill, y + lo, acceleration + lo),
                       bar);
    }, r);
}

// fast(kind, values, length, smooth, empty, gaps, seed[, labelled]): the
// fast path of zarn.avg_vel / avg_acc. A new float32 array, or
// NotImplemented when values is not a one-dimensional numeric ndarray (the
// Python layer converts it, or says why not). A gap that gaps="error"
// refuses is a ValueError naming its bar, or with labelled true the bar's
// index as an int, for a caller that names the bar by its label.
PyObject* fast(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 7 && nargs != 8) {
        PyErr_SetString(PyExc_TypeError, "fast takes 7 or 8 arguments");
        return nullptr;
    }
    const long kind = PyLong_AsLong(args[0]);
    if (kind == -1 && PyErr_Occurred()) return nullptr;
    if (!PyArray_CheckExact(args[1]) || PyArray_NDIM(reinterpret_cast<PyArrayObject*>(args[1])) != 1)
        Py_RETURN_NOTIMPLEMENTED;
    settings s;
    if (!parse_settings(static_cast<int>(kind), args[2], args[3], args[4], args[5],
                        args[6] == Py_None ? nullptr : args[6], &s) ||
        !check_count(PyArray_DIM(reinterpret_cast<PyArrayObject*>(args[1]), 0), "values"))
        return nullptr;
    bool doubles;
    PyObject* input = batch_input(args[1], &doubles);
    if (input == nullptr || input == Py_NotImplemented) return input;
    auto* in = reinterpret_cast<PyArrayObject*>(input);
    const npy_intp n = PyArray_DIM(in, 0);
    PyObject* out = new_vector(n);
    if (out == nullptr) {
        Py_DECREF(input);
        return nullptr;
    }
    const void* x = PyArray_DATA(in);
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    long long gap = -1;
    int status;
    Py_BEGIN_ALLOW_THREADS
    status = compute_any(s, x, doubles, static_cast<std::size_t>(n), y, &gap);
    Py_END_ALLOW_THREADS
    Py_DECREF(input);
    if (status == ZARN_OK) return out;
    Py_DECREF(out);
    if (status != ZARN_E_GAP) return engine_error(status);
    if (nargs == 8 && PyObject_IsTrue(args[7]) == 1) return PyLong_FromLongLong(gap);
    return gap_error_at(gap);
}

// vel_acc(values, length, smooth, empty, gaps, seed): both indicators of a
// contiguous float32 vector in one pass (zarn_batch_vel_acc), as a tuple of
// two new float32 arrays, or the index (an int) of the gap gaps="error"
// refuses.
PyObject* vel_acc(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 6) {
        PyErr_SetString(PyExc_TypeError, "vel_acc(values, length, smooth, empty, gaps, seed)");
        return nullptr;
    }
    PyArrayObject* in = float_vector(args[0], false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "vel_acc takes a contiguous float32 vector");
        return nullptr;
    }
    settings s;
    const npy_intp n = PyArray_DIM(in, 0);
    if (!parse_settings(ZARN_VELOCITY, args[1], args[2], args[3], args[4], args[5], &s) ||
        !check_count(n, "values"))
        return nullptr;
    PyObject* velocity = new_vector(n);
    PyObject* acceleration = velocity ? new_vector(n) : nullptr;
    if (acceleration == nullptr) {
        Py_XDECREF(velocity);
        return nullptr;
    }
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* v = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(velocity)));
    auto* a = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(acceleration)));
    long long gap = -1;
    int status;
    Py_BEGIN_ALLOW_THREADS
    status = outcome(zarn_batch_vel_acc(x, static_cast<std::size_t>(n), s.length, s.smooth,
                                        s.gaps, s.seed, s.fill, v, a),
                     &gap);
    Py_END_ALLOW_THREADS
    if (status == ZARN_OK) return Py_BuildValue("(NN)", velocity, acceleration);
    Py_DECREF(velocity);
    Py_DECREF(acceleration);
    if (status == ZARN_E_GAP) return PyLong_FromLongLong(gap);
    return engine_error(status);
}

PyObject* float32_of(PyObject*, PyObject* o) { return to_float32(o, false); }

// raw(kind, values, length, smooth): the C function itself on a float32
// vector as given, marker kept, in the caller's floating-point mode; for
// tests and benchmarks.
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
    if (!check_count(n, "values")) return nullptr;
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    const auto* x = static_cast<const float*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    Py_BEGIN_ALLOW_THREADS
    if (kind == ZARN_VELOCITY)
        Zarn_Avg_Vel(x, length, smooth, static_cast<int>(n), y);
    else
        Zarn_Avg_Acc(x, length, smooth, static_cast<int>(n), y);
    Py_END_ALLOW_THREADS
    return out;
}

// _round(values): a contiguous float64 vector rounded to float32 one value
// at a time by to_float, for the test of that rounding.
PyObject* round_each(PyObject*, PyObject* values) {
    if (!PyArray_Check(values) ||
        !direct_doubles(reinterpret_cast<PyArrayObject*>(values))) {
        PyErr_SetString(PyExc_TypeError, "_round takes a contiguous float64 vector");
        return nullptr;
    }
    auto* in = reinterpret_cast<PyArrayObject*>(values);
    const npy_intp n = PyArray_DIM(in, 0);
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    const auto* x = static_cast<const double*>(PyArray_DATA(in));
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    for (npy_intp j = 0; j < n; ++j) y[j] = to_float(x[j]);
    return out;
}

PyObject* set_break_even(PyObject*, PyObject* arg) {
    const long long v = PyLong_AsLongLong(arg);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    const std::size_t previous = break_even_work;
    break_even_work = v < 1 ? 1 : static_cast<std::size_t>(v);
    return PyLong_FromSize_t(previous);
}

}  // namespace zarn::python
