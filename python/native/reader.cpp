// The reader of price files in the extension: the same code as the zarn
// tool's and the page's (tools/csv.cpp), reading a file in place with the
// GIL released. Results go back as bytearrays (numpy reads them without a
// copy) in a dict; a refusal as a tuple, which zarn._prices raises.
#include "reader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "csv.h"

namespace zarn::python {
namespace {

// Options as a Python caller of zarn._prices.read spells them.
std::string python_option(csv::option o, std::string_view value) {
    // Puts the value in double quotes and a backslash before each quote or backslash in it, so
    // that a quote in a column's name does not end the literal early: a"b comes out as "a\"b".
    const auto quoted = [&] {
        std::string out = "\"";
        for (char c : value) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    };
    using csv::option;
    // The options that take text give the bare name, as in column=, when the value is empty,
    // instead of an empty pair of quotes.
    switch (o) {
        case option::decimal_comma: return "decimal=\",\"";
        case option::decimal_point: return "decimal=\".\"";
        case option::day_first: return "day_first=True";
        case option::date_format: return value.empty() ? "date_format=" : "date_format=" + quoted();
        case option::date_none: return "date=\"none\"";
        case option::date: return value.empty() ? "date=" : "date=" + quoted();
        case option::column: return value.empty() ? "column=" : "column=" + quoted();
        case option::group_by: return value.empty() ? "group_by=" : "group_by=" + quoted();
        case option::header: return "header=True";
        case option::no_header: return "header=False";
        case option::delimiter: return "delimiter=";
        case option::comment: return "comment=";
        case option::max_line: return "max_line=";
    }
    return "";
}

// A str, an int (a 1-based index) or None as the reader's text.
bool text_of(PyObject* o, const char* what, std::string& out) {
    // Cleared first, so that None and an argument left out (null) both come back as the empty
    // string, which the callers take as not given.
    out.clear();
    if (o == nullptr || o == Py_None) return true;
    // bool is a subclass of int, so without the second test True would become the text "1"; with
    // it, True falls through to the TypeError. An int 3 becomes "3", the same text as the str "3".
    if (PyLong_Check(o) && !PyBool_Check(o)) {
        const long long v = PyLong_AsLongLong(o);
        // -1 is both a valid result and the failure value, so the pending exception decides; an
        // int beyond long long ends here with OverflowError set.
        if (v == -1 && PyErr_Occurred()) return false;
        out = std::to_string(v);
        return true;
    }
    if (!PyUnicode_Check(o)) {
        PyErr_Format(PyExc_TypeError, "%s must be a str, an int or None, not %.100s", what, Py_TYPE(o)->tp_name);
        return false;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(o, &size);
    if (text == nullptr) return false;
    out.assign(text, static_cast<std::size_t>(size));
    return true;
}

// Reads the argument through text_of and stores one char, or '\0' for the empty text where that is
// allowed. The length is counted in UTF-8 bytes, so a letter such as é, two bytes long, is refused
// by the size test. The word tab stands for the tab character.
bool one_character(PyObject* o, const char* what, char& out, bool empty_allowed) {
    std::string text;
    if (!text_of(o, what, text)) return false;
    if (text == "tab") text = "\t";
    if (text.size() > 1 || (text.empty() && !empty_allowed) || (!text.empty() && static_cast<unsigned char>(text[0]) > 0x7F)) {
        PyErr_Format(PyExc_ValueError, "%s must be one ASCII character%s, not %R", what,
                     empty_allowed ? " or ''" : "", o);
        return false;
    }
    out = text.empty() ? '\0' : text[0];
    return true;
}

// Both readers return this tuple without an exception set, so a caller tells it from a result by
// its type. The last item is a line of the file for read_prices and an index into the cells for
// read_dates.
PyObject* refusal(const csv::error& e, Py_ssize_t where) {
    return Py_BuildValue("(sssn)", "error", e.kind.c_str(), e.message.c_str(), where);
}

// Copies size bytes (not elements) into a new bytearray, so the vector behind data may go away
// once this returns. Three float prices take 12 bytes, three int64 times 24.
PyObject* bytes_of(const void* data, std::size_t size) {
    return PyByteArray_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(size));
}

// Sets d[key] = value, taking value's reference.
bool put(PyObject* d, const char* key, PyObject* value) {
    // A null value means that the call which made it failed with its exception set. Passing that
    // on as false lets calls that build a value sit inside a chain of puts, which stops at the
    // first failure.
    if (value == nullptr) return false;
    const int failed = PyDict_SetItemString(d, key, value);
    Py_DECREF(value);
    return failed == 0;
}

PyObject* optional_index(const std::optional<std::size_t>& c) {
    // Tests whether an index is there, not its value: column 0 gives the int 0, and a column that
    // was not found gives None.
    if (!c) Py_RETURN_NONE;
    return PyLong_FromSize_t(*c);
}

PyObject* text(const std::string& s) {
    // Bytes that are not valid UTF-8 become lone surrogates instead of an error, 0xE9 for example
    // U+DCE9, so a header in another encoding still yields a str.
    return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
}

// Lets unique_ptr close the file on every way out of its block. unique_ptr does not call its
// deleter for a null pointer, so a failed fopen never reaches fclose.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Turns the Python arguments into csv::settings while the GIL is held, and returns false with an
// exception set at the first bad one. A null pointer is an argument left out; for most options
// that leaves the default of csv::settings in place.
bool settings_from(csv::settings& s, PyObject* column, PyObject* date, PyObject* header, PyObject* delimiter,
                   PyObject* decimal, PyObject* comment, PyObject* group_by, int day_first, PyObject* date_format,
                   Py_ssize_t max_line, PyObject* extra, const char* spelling) {
    if (!text_of(column, "column", s.column) || !text_of(date, "date", s.date) ||
        !text_of(group_by, "group_by", s.group_by))
        return false;
    if (s.date == "None") s.date = "none";
    // Compared by identity with the two singletons, so 1 or "yes" is a TypeError and does not pass
    // for true.
    if (header == Py_True) s.header = csv::header_choice::yes;
    else if (header == Py_False) s.header = csv::header_choice::no;
    else if (header != nullptr && header != Py_None) {
        PyErr_SetString(PyExc_TypeError, "header must be True, False or None");
        return false;
    }
    if (delimiter != nullptr && delimiter != Py_None && !one_character(delimiter, "delimiter", s.delimiter, false))
        return false;
    // Unlike the delimiter, the comment mark may be empty: '' and None both store '\0', while an
    // argument left out keeps the default.
    if (comment != nullptr && !one_character(comment, "comment", s.comment, true)) return false;
    std::string mark;
    if (!text_of(decimal, "decimal", mark)) return false;
    if (mark == ",") s.decimal = csv::decimal_mark::comma;
    else if (mark == ".") s.decimal = csv::decimal_mark::point;
    else if (!mark.empty()) {
        PyErr_Format(PyExc_ValueError, "decimal must be \",\", \".\" or None, not %R", decimal);
        return false;
    }
    s.day_first = day_first != 0;
    if (!text_of(date_format, "date_format", s.date_format)) return false;
    // check_date_format returns the reason for a refusal, or an empty string. Checking before the
    // file is opened makes a bad format a ValueError and not a refusal tuple.
    if (!s.date_format.empty()) {
        const std::string why = csv::check_date_format(s.date_format);
        if (!why.empty()) {
            PyErr_Format(PyExc_ValueError, "date_format %R: %s", date_format, why.c_str());
            return false;
        }
    }
    // Must come before the cast below, which would turn a negative number into a huge size.
    if (max_line < 1) {
        PyErr_SetString(PyExc_ValueError, "max_line must be at least 1");
        return false;
    }
    s.max_line = static_cast<std::size_t>(max_line);
    if (extra != nullptr && extra != Py_None) {
        // The items are borrowed from seq, so seq is held until the last name is copied, and the
        // early return in the loop has to release it too.
        PyObject* seq = PySequence_Fast(extra, "extra must be a sequence of column names");
        if (seq == nullptr) return false;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq); ++i) {
            std::string name;
            if (!text_of(PySequence_Fast_GET_ITEM(seq, i), "extra", name)) {
                Py_DECREF(seq);
                return false;
            }
            s.extra.push_back(name);
        }
        Py_DECREF(seq);
    }
    // Chooses how options are spelled in the reader's texts: the tool's way for exactly "tool",
    // the Python way for any other spelling.
    s.say = std::string_view(spelling) == "tool" ? csv::tool_option : python_option;
    s.gap_policy = csv::gaps::propagate;
    s.keep_times = true;
    return true;
}

}  // namespace

PyObject* read_prices(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"path", "column", "date", "header", "delimiter", "decimal", "comment",
                                     "group_by", "day_first", "date_format", "max_line", "extra", "spelling",
                                     nullptr};
    PyObject* path = nullptr;
    PyObject *column = nullptr, *date = nullptr, *header = nullptr, *delimiter = nullptr, *decimal = nullptr,
             *comment = nullptr, *group_by = nullptr, *date_format = nullptr, *extra = nullptr;
    int day_first = 0;
    Py_ssize_t max_line = Py_ssize_t(1) << 20;
    const char* spelling = "python";
    // Everything after the path is keyword-only ($). The format's letters, the keywords and the
    // addresses must stay in the same order, or a value lands in the wrong variable.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&|$OOOOOOOpOnOs", const_cast<char**>(keywords),
                                     PyUnicode_FSConverter, &path, &column, &date, &header, &delimiter, &decimal,
                                     &comment, &group_by, &day_first, &date_format, &max_line, &extra, &spelling))
        return nullptr;
    // PyUnicode_FSConverter hands over a new bytes object for a str or path-like argument. Its
    // text is copied into a C++ string so that the object can be released here, and the code
    // without the GIL needs no Python object.
    const std::string file_name(PyBytes_AS_STRING(path), static_cast<std::size_t>(PyBytes_GET_SIZE(path)));
    Py_DECREF(path);
    csv::settings s;
    if (!settings_from(s, column, date, header, delimiter, decimal, comment, group_by, day_first, date_format,
                       max_line, extra, spelling))
        return nullptr;

    csv::layout form;
    csv::price_series read;
    csv::error e;
    bool ok = false;
    int open_errno = 0;
    // No Python API may be called up to the matching end. The settings hold plain C++ data by now,
    // and python_option, which the reader may call through s.say, builds only std::string.
    Py_BEGIN_ALLOW_THREADS
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name.c_str(), "rb"));
    if (!file) {
        // Kept in a local because taking the GIL back may change errno; it is restored below for
        // PyErr_SetFromErrnoWithFilename, which reads it.
        open_errno = errno;
    } else {
        csv::file_lines lines(file.get(), file_name, std::size_t(1) << 16, s.max_line);
        // The layout has to come first, since read_series takes the form it fills. If it fails,
        // the second call is skipped and e still holds the first refusal.
        ok = csv::find_layout(lines, s, form, e) && csv::read_series(lines, form, s, read, e);
    }
    Py_END_ALLOW_THREADS
    if (open_errno != 0) {
        errno = open_errno;
        return PyErr_SetFromErrnoWithFilename(PyExc_OSError, file_name.c_str());
    }
    if (!ok) return refusal(e, static_cast<Py_ssize_t>(e.line));

    PyObject* out = PyDict_New();
    if (out == nullptr) return nullptr;
    PyObject* names = PyList_New(static_cast<Py_ssize_t>(form.names.size()));
    if (names == nullptr) {
        Py_DECREF(out);
        return nullptr;
    }
    for (std::size_t c = 0; c < form.names.size(); ++c) {
        PyObject* name = text(form.names[c]);
        if (name == nullptr) {
            Py_DECREF(names);
            Py_DECREF(out);
            return nullptr;
        }
        // Hands name's reference to the list, so it is not released here. Slots not filled yet are
        // null, which the list copes with if it is dropped early.
        PyList_SET_ITEM(names, static_cast<Py_ssize_t>(c), name);
    }
    PyObject* groups = PyList_New(0);
    bool fine = groups != nullptr;
    for (std::size_t g = 0; fine && g < read.groups.size(); ++g) {
        // N passes the new str's reference to the tuple, and makes the call fail if text()
        // returned null. PyList_Append takes a reference of its own, so item is released below
        // whether or not it was added.
        PyObject* item = Py_BuildValue("(Nnn)", text(read.groups[g].key), static_cast<Py_ssize_t>(read.groups[g].rows),
                                       static_cast<Py_ssize_t>(read.groups[g].reversed ? 1 : 0));
        fine = item != nullptr && PyList_Append(groups, item) == 0;
        Py_XDECREF(item);
    }
    PyObject* extras = PyList_New(0);
    fine = fine && extras != nullptr;
    for (std::size_t x = 0; fine && x < read.extra.size(); ++x) {
        // An extra column absent from the layout gives None in its place, so the list keeps the
        // order of the request. None is given a reference here to balance the release below.
        PyObject* item = form.extra[x] ? bytes_of(read.extra[x].data(), read.extra[x].size() * sizeof(double))
                                       : (Py_INCREF(Py_None), Py_None);
        fine = item != nullptr && PyList_Append(extras, item) == 0;
        Py_XDECREF(item);
    }
    if (!fine || !put(out, "names", names) || !put(out, "groups", groups) || !put(out, "extra", extras) ||
        !put(out, "prices", bytes_of(read.values.data(), read.values.size() * sizeof(float))) ||
        !put(out, "times", form.date ? bytes_of(read.times.data(), read.times.size() * sizeof(std::int64_t))
                                     : (Py_INCREF(Py_None), Py_None)) ||
        !put(out, "column", PyLong_FromSize_t(form.column)) || !put(out, "date", optional_index(form.date)) ||
        !put(out, "time", optional_index(form.time)) || !put(out, "header", PyBool_FromLong(form.header)) ||
        !put(out, "delimiter", PyUnicode_FromStringAndSize(&form.delimiter, 1)) ||
        !put(out, "decimal_comma", PyBool_FromLong(read.decimal_comma)) ||
        !put(out, "reversed", PyBool_FromLong(read.any_reversed())) ||
        !put(out, "intraday", PyBool_FromLong(read.intraday)) ||
        !put(out, "gap_rows", PyLong_FromSize_t(read.gap_cells)) ||
        !put(out, "first_gap_line", PyLong_FromSize_t(read.first_gap_line)) ||
        !put(out, "note", text(form.note)) || !put(out, "warning_kind", text(read.warning_kind)) ||
        !put(out, "warning", text(read.warning))) {
        Py_XDECREF(names);
        Py_XDECREF(groups);
        Py_XDECREF(extras);
        Py_DECREF(out);
        return nullptr;
    }
    return out;
}

PyObject* read_dates(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"cells", "name", "day_first", "date_format", nullptr};
    PyObject* cells = nullptr;
    const char* name = "";
    int day_first = 0;
    PyObject* date_format = nullptr;
    // Here the options may be positional too. Settings not assigned below keep the defaults of
    // csv::settings.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "Os|pO", const_cast<char**>(keywords), &cells, &name, &day_first,
                                     &date_format))
        return nullptr;
    csv::settings s;
    s.day_first = day_first != 0;
    s.say = python_option;
    if (!text_of(date_format, "date_format", s.date_format)) return nullptr;
    if (!s.date_format.empty()) {
        const std::string why = csv::check_date_format(s.date_format);
        if (!why.empty()) {
            PyErr_Format(PyExc_ValueError, "date_format %R: %s", date_format, why.c_str());
            return nullptr;
        }
    }
    PyObject* seq = PySequence_Fast(cells, "cells must be a sequence of str");
    if (seq == nullptr) return nullptr;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    std::vector<std::string_view> texts;
    texts.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(seq, i);
        Py_ssize_t size = 0;
        // t is null for an item that is not a str, with no exception set, and for a str that has
        // no UTF-8 form, with one set. The test below adds the TypeError only in the first case.
        const char* t = PyUnicode_Check(item) ? PyUnicode_AsUTF8AndSize(item, &size) : nullptr;
        if (t == nullptr) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_TypeError, "cells[%zd] is a %.100s, not a str", i, Py_TYPE(item)->tp_name);
            Py_DECREF(seq);
            return nullptr;
        }
        texts.emplace_back(t, static_cast<std::size_t>(size));
    }
    std::vector<std::int64_t> ms;
    std::size_t bad = 0;
    csv::error e;
    // Runs with the GIL held, unlike the file reader: texts are views into the str objects and not
    // copies. On failure bad is the index that goes into the refusal.
    const bool ok = csv::read_dates(texts, name, s, ms, bad, e);
    Py_DECREF(seq);  // the texts point into the items, alive until here
    if (!ok) return refusal(e, static_cast<Py_ssize_t>(bad));
    return bytes_of(ms.data(), ms.size() * sizeof(std::int64_t));
}

}  // namespace zarn::python
