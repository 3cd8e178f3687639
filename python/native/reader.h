// The reader of price files (tools/csv.h), as the extension's functions:
// read_prices reads a file, read_dates a column of date texts (order=).
#pragma once

#include <Python.h>

namespace zarn::python {

PyObject* read_prices(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* read_dates(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace zarn::python

#define ZARN_READER_METHODS                                                                          \
    {"read_prices", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(zarn::python::read_prices)), \
     METH_VARARGS | METH_KEYWORDS,                                                                   \
     "read_prices(path, **options): the bars of a price file, or ('error', kind, message, line)"},  \
    {"read_dates", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(zarn::python::read_dates)),   \
     METH_VARARGS | METH_KEYWORDS,                                                                   \
     "read_dates(cells, name, day_first=False, date_format=None): ms since 1970 as int64 bytes, "   \
     "or ('error', kind, message, index)"},
