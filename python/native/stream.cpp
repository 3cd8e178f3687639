// VelocityStream and AccelerationStream: Python objects around the
// engine's zarn_stream, which holds the state, the gap policy and the
// arithmetic. A stream's settings are kept here too, for the getters and
// repr; its counts come from the engine.
//
// Threads: only update_many releases the GIL, and the engine's busy flag
// refuses any other call on the stream meanwhile (ZARN_E_BUSY, raised as
// zarn.StreamBusyError). What the engine cannot see, replacing the handle
// (__init__ again, __setstate__), is refused here while such a call runs.
#include "module.h"

#include <cstring>
#include <limits>

namespace zarn::python {

// Only the object header is set here; ready() fills in the rest before PyType_Ready. They stand
// outside the unnamed namespace because module.h declares them extern.
PyTypeObject VelocityType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject AccelerationType = {PyVarObject_HEAD_INIT(nullptr, 0)};

namespace {

// update_many releases the GIL for this many values or more.
constexpr std::size_t release_from = 256;

// The object behind both types. s describes handle and the two are replaced together, so s means
// something only while handle is not null. released is changed with the GIL held, so a plain int
// is enough.
struct StreamObject {
    PyObject_HEAD
    zarn_stream* handle;  // null until __init__ or a load
    settings s;
    int released;  // calls on this stream now running without the GIL
};

// Valid because PyObject_HEAD comes first and a Python subclass only adds to this layout. Nothing
// is checked: self has to be one of the two types or a subclass.
StreamObject* as_stream(PyObject* self) { return reinterpret_cast<StreamObject*>(self); }

int kind_of(PyTypeObject* type) {
    // The subtype test makes a Python subclass of AccelerationStream count as acceleration; every
    // other type is taken for velocity.
    return PyType_IsSubtype(type, &AccelerationType) ? ZARN_ACCELERATION : ZARN_VELOCITY;
}

// The handle, or null with the error for a stream whose __init__ never ran
// (made by __new__ alone).
zarn_stream* handle_of(PyObject* self) {
    zarn_stream* h = as_stream(self)->handle;
    if (h == nullptr)
        PyErr_Format(PyExc_ValueError,
                     "this %s was never initialized: make it with %s(length, smooth, ...) or "
                     "from_bytes(), not __new__ alone",
                     type_name(self), type_name(self));
    return h;
}

// Raises the exception for a failed call on a stream and returns null, so that methods can return
// its result directly. A gap's bar is read from the engine's last error, and statuses with no text
// of their own here go to engine_error.
PyObject* stream_error(PyObject* self, int status) {
    if (status == ZARN_E_GAP)
        PyErr_Format(PyExc_ValueError,
                     "gap (NaN) at bar %lld of the stream; pass gaps='skip' to leave gaps out, "
                     "or gaps='propagate'",
                     zarn_last_error_index());
    else if (status == ZARN_E_BUSY)
        PyErr_Format(StreamBusyError,
                     "this %s is in use by another thread (a stream takes one thread at a "
                     "time: give each thread its own, or a lock)",
                     type_name(self));
    else
        engine_error(status);
    return nullptr;
}

// A new handle for a stream object: refused while a call of another
// thread runs on the old one.
bool replace_handle(PyObject* self, zarn_stream* handle, const settings& s) {
    // Owns the new handle from the call on: it is either stored or, on refusal, freed, so callers
    // must not free it after a false. The check and the swap both run with the GIL held, so no
    // update_many can let go of the GIL between them. On a first __init__ the old handle is null.
    StreamObject* o = as_stream(self);
    if (o->released > 0) {
        zarn_stream_free(handle);
        stream_error(self, ZARN_E_BUSY);
        return false;
    }
    zarn_stream_free(o->handle);
    o->handle = handle;
    o->s = s;
    return true;
}

// The settings of a loaded or copied handle.
bool settings_from(zarn_stream* h, settings* s) {
    // Asks the engine instead of trusting a caller's values, as loaded bytes bring their own
    // settings.
    zarn_stream_info info;
    const int status = zarn_stream_get_info(h, &info);
    if (status != ZARN_OK) {
        engine_error(status);
        return false;
    }
    s->kind = info.kind;
    s->length = info.length;
    s->smooth = info.smooth;
    s->gaps = info.gaps;
    s->seed = info.seed;
    s->fill = info.empty;
    std::uint32_t bits;
    // Compares the bits and not the floats, since a NaN is unequal even to itself. Only the
    // marker's exact pattern sets raw, which makes the empty getter return None.
    std::memcpy(&bits, &info.empty, sizeof bits);
    s->raw = bits == Empty_Value_Bits;
    return true;
}

// Ignores the arguments, which __init__ receives as well. An object made by __new__ alone, as in
// unpickling, therefore has a null handle until __setstate__ gives it one.
PyObject* stream_new(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self != nullptr) {
        as_stream(self)->handle = nullptr;
        as_stream(self)->released = 0;
    }
    return self;
}

void stream_dealloc(PyObject* self) {
    // No call can be running on the handle here: a caller of update_many holds a reference to the
    // object for as long as the call lasts.
    zarn_stream_free(as_stream(self)->handle);
    // A Python subclass's instances come here from subtype_dealloc, which
    // releases their type itself.
    Py_TYPE(self)->tp_free(self);
}

int stream_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    // The class decides the kind, and with it the keywords: AccelerationStream has no seed, so
    // seed stays null for it and goes to parse_settings that way.
    const int kind = kind_of(Py_TYPE(self));
    static const char* velocity_names[] = {"length", "smooth", "empty", "gaps", "seed", nullptr};
    static const char* acceleration_names[] = {"length", "smooth", "empty", "gaps", nullptr};
    PyObject *length, *smooth, *empty = nullptr, *gaps = nullptr, *seed = nullptr;
    const bool parsed =
        kind == ZARN_VELOCITY
            ? PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$OOO",
                                          const_cast<char**>(velocity_names), &length, &smooth,
                                          &empty, &gaps, &seed)
            : PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$OO",
                                          const_cast<char**>(acceleration_names), &length,
                                          &smooth, &empty, &gaps);
    if (!parsed) return -1;
    // The defaults are made as Python objects so that they take the same path through
    // parse_settings as given values. They stand in only for an argument left out; an explicit
    // empty=None is passed on as None.
    PyObject* nan = empty ? nullptr : PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN());
    PyObject* skip = gaps ? nullptr : PyUnicode_FromString("skip");
    settings s;
    // If a default could not be made, its exception is already set and parse_settings is not
    // called.
    const bool ok = (empty || nan) && (gaps || skip) &&
                    parse_settings(kind, length, smooth, empty ? empty : nan, gaps ? gaps : skip,
                                   seed, &s);
    Py_XDECREF(nan);
    Py_XDECREF(skip);
    if (!ok) return -1;
    zarn_stream* h = nullptr;
    // The new engine stream is complete before the old one is touched, so calling __init__ again
    // with bad arguments leaves the object as it was.
    const int status = zarn_stream_new(s.kind, s.length, s.smooth, s.gaps, s.seed, s.fill, &h);
    if (status != ZARN_OK) {
        engine_error(status);
        return -1;
    }
    return replace_handle(self, h, s) ? 0 : -1;
}

PyObject* float32_scalar(float v) {
    // Float is numpy's name for the C float, so the result is a numpy.float32 and is not widened
    // to a Python float.
    PyObject* r = PyArrayScalar_New(Float);
    if (r != nullptr) PyArrayScalar_VAL(r, Float) = v;
    return r;
}

// update and preview: one value, the GIL held.
template <int (*call)(zarn_stream*, float, float*)>
PyObject* one_value(PyObject* self, PyObject* value) {
    // The engine function is a template argument, so update and preview each get a plain C
    // function for the method table from one body. Holding the GIL does not rule out a busy
    // stream: another thread may be inside update_many, and the status then becomes
    // StreamBusyError.
    zarn_stream* h = handle_of(self);
    if (h == nullptr) return nullptr;
    float v;
    if (!real_float(value, &v)) {
        // real_float fails without an exception for something that is no number, and with one for
        // a number that overflows; the second must not be overwritten.
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError, "value must be a real number, not %s", type_name(value));
        return nullptr;
    }
    float result;
    // A double beyond float32 is an infinity, as a host passes it.
    const int status = call(h, v, &result);
    if (status != ZARN_OK) return stream_error(self, status);
    return float32_scalar(result);
}

// _update_many(values): a contiguous float32 vector (the Python layer
// converts), fed bar by bar; the results as a new array. The values are
// copied into that array first and fed from there, so that nothing another
// thread does to values meanwhile reaches the stream.
PyObject* stream_update_many(PyObject* self, PyObject* values) {
    zarn_stream* h = handle_of(self);
    if (h == nullptr) return nullptr;
    // float_vector sets no exception of its own, so the TypeError is raised here.
    PyArrayObject* in = float_vector(values, false);
    if (in == nullptr) {
        PyErr_SetString(PyExc_TypeError, "_update_many takes a contiguous float32 vector");
        return nullptr;
    }
    const npy_intp n = PyArray_DIM(in, 0);
    PyObject* out = new_vector(n);
    if (out == nullptr) return nullptr;
    auto* y = static_cast<float*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out)));
    const auto count = static_cast<std::size_t>(n);
    if (count > 0) std::memcpy(y, PyArray_DATA(in), count * sizeof(float));
    int status;
    // The engine reads and writes the same array y. With 255 values the call keeps the GIL; from
    // 256 on it releases it, so that other threads can run meanwhile.
    if (count < release_from) {
        status = zarn_stream_update_many(h, y, count, y);
    } else {
        StreamObject* o = as_stream(self);
        // Raised before the GIL is released and lowered after it is back, so the count is never
        // changed by two threads at once. While it is above 0, replace_handle refuses, which keeps
        // h alive during the call. It is a count and not a flag because a second thread may enter
        // here too and be refused by the engine while the first still runs.
        ++o->released;
        Py_BEGIN_ALLOW_THREADS
        status = zarn_stream_update_many(h, y, count, y);
        Py_END_ALLOW_THREADS
        --o->released;
    }
    if (status == ZARN_OK) return out;
    Py_DECREF(out);
    return stream_error(self, status);
}

PyObject* stream_reset(PyObject* self, PyObject*) {
    zarn_stream* h = handle_of(self);
    if (h == nullptr) return nullptr;
    // The handle stays the same and only its state goes back, so the settings kept in s still
    // hold.
    const int status = zarn_stream_reset(h);
    if (status != ZARN_OK) return stream_error(self, status);
    Py_RETURN_NONE;
}

// to_bytes(): the engine's saved state.
PyObject* stream_to_bytes(PyObject* self, PyObject*) {
    zarn_stream* h = handle_of(self);
    if (h == nullptr) return nullptr;
    std::size_t size = 0;
    // The first call, with no buffer, only asks for the size; the second fills a bytes object of
    // that size. The object's contents are undefined until then, so it is dropped if the second
    // call fails.
    int status = zarn_stream_save(h, nullptr, 0, &size);
    if (status != ZARN_OK) return stream_error(self, status);
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) return nullptr;
    status = zarn_stream_save(h, PyBytes_AS_STRING(bytes), size, &size);
    if (status != ZARN_OK) {
        Py_DECREF(bytes);
        return stream_error(self, status);
    }
    return bytes;
}

// A handle loaded from bytes-like data, of the kind self's class streams;
// null with the exception set.
zarn_stream* load_for(PyObject* self, PyObject* data, settings* s) {
    Py_buffer view;
    // Accepts any object with a contiguous buffer, such as bytes, bytearray or memoryview. The
    // buffer's own exception is replaced by one that says what was expected.
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "a stream's saved state is bytes, not %s", type_name(data));
        return nullptr;
    }
    zarn_stream* h = nullptr;
    const int status = zarn_stream_load(view.buf, static_cast<std::size_t>(view.len), &h);
    PyBuffer_Release(&view);
    if (status != ZARN_OK) {
        engine_error(status);
        return nullptr;
    }
    // From here on h belongs to this function, so each failure below has to free it before
    // returning null.
    if (!settings_from(h, s)) {
        zarn_stream_free(h);
        return nullptr;
    }
    const int kind = kind_of(Py_TYPE(self));
    // Without this test an object of one class could hold a stream of the other kind. The message
    // names the class that fits the bytes.
    if (s->kind != kind) {
        zarn_stream_free(h);
        const bool velocity = s->kind == ZARN_VELOCITY;
        PyErr_Format(PyExc_ValueError,
                     "the bytes hold the state of %s stream: load them with %s.from_bytes",
                     velocity ? "a velocity" : "an acceleration",
                     velocity ? "VelocityStream" : "AccelerationStream");
        return nullptr;
    }
    return h;
}

PyObject* stream_setstate(PyObject* self, PyObject* state) {
    settings s;
    zarn_stream* h = load_for(self, state, &s);
    // If load_for fails there is nothing to free, and if replace_handle refuses it has freed h
    // itself. A stream that already had a handle loses its old state only on success.
    if (h == nullptr || !replace_handle(self, h, s)) return nullptr;
    Py_RETURN_NONE;
}

// from_bytes(data), a class method: a stream of this class from to_bytes()
// of any binding.
PyObject* stream_from_bytes(PyObject* cls, PyObject* data) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    // Allocates directly, so neither __new__ nor __init__ of a subclass runs. The handle must be
    // null before stream_setstate, which frees the old one, and before the release on failure,
    // which frees it as well.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    as_stream(self)->handle = nullptr;
    as_stream(self)->released = 0;
    PyObject* r = stream_setstate(self, data);
    if (r == nullptr) {
        Py_DECREF(self);
        return nullptr;
    }
    Py_DECREF(r);
    return self;
}

// Pickling: the class made by __new__ alone (copyreg.__newobj__), then the
// engine's saved bytes, the format every binding reads.
PyObject* stream_reduce(PyObject* self, PyObject*) {
    PyObject* state = stream_to_bytes(self, nullptr);
    if (state == nullptr) return nullptr;
    PyObject* copyreg = PyImport_ImportModule("copyreg");
    PyObject* newobj = copyreg ? PyObject_GetAttrString(copyreg, "__newobj__") : nullptr;
    Py_XDECREF(copyreg);
    if (newobj == nullptr) {
        Py_DECREF(state);
        return nullptr;
    }
    // Gives (copyreg.__newobj__, (class,), state): unpickling calls the class's __new__ and then
    // __setstate__ with the bytes. N hands over the references to newobj and state, while O takes
    // a new one to the type.
    return Py_BuildValue("(N(O)N)", newobj, reinterpret_cast<PyObject*>(Py_TYPE(self)), state);
}

PyObject* stream_copy(PyObject* self, PyObject*) {
    zarn_stream* h = handle_of(self);
    if (h == nullptr) return nullptr;
    zarn_stream* twin = nullptr;
    // The engine's copy is made first and freed if the object cannot be allocated. The type of
    // self is used, so a subclass's copy is of that subclass, and released starts at 0 because no
    // call runs on the twin yet.
    const int status = zarn_stream_copy(h, &twin);
    if (status != ZARN_OK) return stream_error(self, status);
    PyTypeObject* type = Py_TYPE(self);
    PyObject* copy = type->tp_alloc(type, 0);
    if (copy == nullptr) {
        zarn_stream_free(twin);
        return nullptr;
    }
    as_stream(copy)->handle = twin;
    as_stream(copy)->s = as_stream(self)->s;
    as_stream(copy)->released = 0;
    return copy;
}

// The argument is deepcopy's memo, which is not needed: the struct refers to no Python objects, so
// a shallow and a deep copy are the same.
PyObject* stream_deepcopy(PyObject* self, PyObject*) { return stream_copy(self, nullptr); }

PyObject* empty_object(const settings& s) {
    // The marker is reported as None, the value that asks for it. Any other fill is shown as the
    // float32 it was rounded to: empty=0.1 reads back as 0.10000000149011612.
    if (s.raw) Py_RETURN_NONE;
    return PyFloat_FromDouble(static_cast<double>(s.fill));
}

PyObject* stream_repr(PyObject* self) {
    const StreamObject* o = as_stream(self);
    // Does not go through handle_of, so that printing an object without a handle gives a text and
    // not an exception.
    if (o->handle == nullptr) return PyUnicode_FromFormat("<%s, not initialized>", type_name(self));
    const settings& s = o->s;
    PyObject* empty = empty_object(s);
    if (empty == nullptr) return nullptr;
    PyObject* r;
    if (s.kind == ZARN_VELOCITY)
        r = PyUnicode_FromFormat("%s(length=%d, smooth=%d, empty=%R, gaps='%s', seed='%s')",
                                 type_name(self), s.length, s.smooth, empty, gaps_name(s.gaps),
                                 seed_name(s.seed));
    else
        r = PyUnicode_FromFormat("%s(length=%d, smooth=%d, empty=%R, gaps='%s')", type_name(self),
                                 s.length, s.smooth, empty, gaps_name(s.gaps));
    Py_DECREF(empty);
    return r;
}

PyObject* stream_get(PyObject* self, void* which) {
    zarn_stream* h = handle_of(self);
    if (h == nullptr) return nullptr;
    const settings& s = as_stream(self)->s;
    // One getter serves every attribute; the number comes from the closure in the getset tables
    // below. Only case 3 asks the engine, so bars can raise StreamBusyError during an update_many
    // while the others read s. A number without a case of its own falls to default and returns the
    // seed, so a new attribute needs a new case.
    switch (reinterpret_cast<std::intptr_t>(which)) {
        case 0: return PyLong_FromLong(s.length);
        case 1: return PyLong_FromLong(s.smooth);
        case 2: return PyUnicode_FromString(gaps_name(s.gaps));
        case 3: {
            zarn_stream_info info;
            const int status = zarn_stream_get_info(h, &info);
            if (status != ZARN_OK) return stream_error(self, status);
            return PyLong_FromUnsignedLongLong(info.taken);
        }
        case 4: return empty_object(s);
        default: return PyUnicode_FromString(seed_name(s.seed));
    }
}

// Shared by both types. METH_CLASS makes from_bytes receive the class in place of an instance, and
// __deepcopy__ takes one argument for the memo. The null entry ends the table.
PyMethodDef stream_methods[] = {
    {"update", one_value<zarn_stream_update>, METH_O,
     "update(value): feeds the next bar's value (rounded to float32) and returns this bar's "
     "result as a numpy.float32"},
    {"preview", one_value<zarn_stream_preview>, METH_O,
     "preview(value): the result update(value) would give, without feeding the value (the "
     "stream is left as it was): for a bar still forming"},
    {"_update_many", stream_update_many, METH_O, "update() over a float32 vector"},
    {"reset", stream_reset, METH_NOARGS,
     "Back to the state before the first bar, with the same arguments."},
    {"to_bytes", stream_to_bytes, METH_NOARGS,
     "The stream's state as bytes, in the versioned format every zarn binding reads."},
    {"from_bytes", stream_from_bytes, METH_O | METH_CLASS,
     "from_bytes(data): a stream in the state to_bytes() (of any zarn binding) saved."},
    {"__reduce__", stream_reduce, METH_NOARGS, nullptr},
    {"__setstate__", stream_setstate, METH_O, nullptr},
    {"__copy__", stream_copy, METH_NOARGS, "An independent copy."},
    {"__deepcopy__", stream_deepcopy, METH_O, "An independent copy."},
    {nullptr, nullptr, 0, nullptr}};

// The entries both types have in common; the number in each must match its case in stream_get.
#define ZARN_STREAM_GETTERS                                                                  \
    {"length", stream_get, nullptr, "the look-back", reinterpret_cast<void*>(0)},            \
        {"smooth", stream_get, nullptr, "the smoothing's length", reinterpret_cast<void*>(1)}, \
        {"gaps", stream_get, nullptr, "the gap policy", reinterpret_cast<void*>(2)},         \
        {"bars", stream_get, nullptr,                                                        \
         "how many bars have entered the computation (gaps skipped are not)",                \
         reinterpret_cast<void*>(3)},                                                        \
        {"empty", stream_get, nullptr, "what bars without a value get (None: the marker)",   \
         reinterpret_cast<void*>(4)}

PyGetSetDef acceleration_getset[] = {ZARN_STREAM_GETTERS, {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyGetSetDef velocity_getset[] = {
    ZARN_STREAM_GETTERS,
    {"seed", stream_get, nullptr, "'value' or 'empty'", reinterpret_cast<void*>(5)},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// The slots have to be set before PyType_Ready, which inherits the rest, tp_alloc and tp_free
// among them, from object. The type keeps the pointers to name, doc and getset, so these must live
// as long as it does, as literals and static tables do.
bool ready(PyTypeObject* t, const char* name, PyGetSetDef* getset, const char* doc) {
    t->tp_name = name;
    t->tp_basicsize = sizeof(StreamObject);
    t->tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t->tp_new = stream_new;
    t->tp_init = stream_init;
    t->tp_dealloc = stream_dealloc;
    t->tp_methods = stream_methods;
    t->tp_getset = getset;
    t->tp_repr = stream_repr;
    t->tp_doc = doc;
    return PyType_Ready(t) == 0;
}

}  // namespace

bool ready_streams() {
    // Stops at the first type that fails, with the exception set. Neither type derives from the
    // other, which the subtype test in kind_of relies on.
    return ready(&VelocityType, "zarn._zarn.VelocityStream", velocity_getset,
                 "VelocityStream(length, smooth, *, empty=nan, gaps='skip', seed='value'): the "
                 "velocity a bar at a time") &&
           ready(&AccelerationType, "zarn._zarn.AccelerationStream", acceleration_getset,
                 "AccelerationStream(length, smooth, *, empty=nan, gaps='skip'): the "
                 "acceleration a bar at a time");
}

}  // namespace zarn::python
