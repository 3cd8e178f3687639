// The reader of price files as exports of the two WebAssembly modules (not
// of the native library): the package's readPrices (js/prices.js) copies a
// file's bytes into the module's memory, reads them here and copies the
// series out. The reader is the tool's (csv.cpp), built without exceptions.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "csv.h"

namespace {

using namespace zarn::csv;

// Options as the package's readPrices takes them ({ decimal: ',' }, ...).
std::string js_option(option o, std::string_view value) {
    // Quotes and backslashes get a backslash, so that the text can be pasted as a JavaScript
    // string: it's becomes 'it\'s'.
    const auto quoted = [&] {
        std::string out = "'";
        for (char c : value) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        return out + "'";
    };
    switch (o) {
        case option::decimal_comma: return "{ decimal: ',' }";
        case option::decimal_point: return "{ decimal: '.' }";
        case option::day_first: return "{ dayFirst: true }";
        case option::date_format: return value.empty() ? "{ dateFormat }" : "{ dateFormat: " + quoted() + " }";
        case option::date_none: return "{ date: 'none' }";
        case option::date: return value.empty() ? "{ date }" : "{ date: " + quoted() + " }";
        case option::column: return value.empty() ? "{ column }" : "{ column: " + quoted() + " }";
        case option::group_by: return value.empty() ? "{ groupBy }" : "{ groupBy: " + quoted() + " }";
        case option::header: return "{ header: true }";
        case option::no_header: return "{ header: false }";
        case option::delimiter: return "{ delimiter }";
        case option::comment: return "{ comment }";
        case option::max_line: return "{ maxLine }";
    }
    // The switch has no default, so a compiler's switch warning can point out an option without a
    // case. This return serves only values outside the enumeration.
    return "";
}

// Options as the chart page's controls say them: "“Decimal: comma”".
std::string page_option(option o, std::string_view value) {
    switch (o) {
        case option::decimal_comma: return "\u201CDecimal: comma\u201D";
        case option::decimal_point: return "\u201CDecimal: point\u201D";
        case option::day_first: return "\u201CDate form: day first\u201D";
        case option::date_format:
            // "..." is treated like no value: the control is named and nothing is put after it.
            return value.empty() || value == "..." ? "\u201CDate form: format\u201D"
                                                   : "\u201CDate form: format\u201D " + std::string(value);
        case option::date_none: return "\u201CDates: none\u201D";
        case option::date: return "\u201CDates\u201D";
        case option::column: return "\u201CColumn\u201D";
        // What has no case here is given in the command line's spelling, which tool_option
        // supplies.
        default: return "the zarn tool's " + tool_option(o, value);
    }
}

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays UTF-8.
void json_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        // Where char is signed, such bytes would be negative, pass the test for control characters
        // and be escaped wrongly.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void json_index(std::string& out, const std::optional<std::size_t>& c) {
    out += c ? std::to_string(*c) : "null";
}

// What JavaScript reads: 32-bit fields at fixed offsets, then the storage.
struct result {
    // The order of the fields up to extra is part of the interface. With 4-byte pointers info is
    // at offset 4, values at 16, extra_count at 24 and the eight extra pointers at 28 to 59, so a
    // field added among them moves the later ones.
    std::uint32_t ok = 0;
    const char* info = nullptr;
    std::uint32_t info_size = 0;
    std::uint32_t rows = 0;
    const float* values = nullptr;
    const double* times = nullptr;
    std::uint32_t extra_count = 0;
    const double* extra[8] = {};
    // Owned.
    std::string json;
    // The pointers above lead into this storage, so it must not grow or move once they are set.
    price_series read;
    std::vector<double> time_values;
};

// Each line is split at its first '=', so a value may hold further ones but no newline. A later
// line replaces an earlier one of the same key, except that extra collects. An unknown key or a
// line without '=' returns false, with the lines before it already applied.
bool parse_options(std::string_view text, settings& s) {
    while (!text.empty()) {
        // find gives npos on a last line without a newline; the minimum turns that into the rest
        // of the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // Bounded because remove_prefix may not go past the end: the last line has no newline to
        // step over.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "column") s.column = value;
        else if (key == "date") s.date = value;
        else if (key == "group_by") s.group_by = value;
        else if (key == "header") s.header = value == "yes" ? header_choice::yes : header_choice::no;
        else if (key == "delimiter") s.delimiter = value.empty() ? '\0' : value[0];
        else if (key == "comment") s.comment = value.empty() ? '\0' : value[0];
        else if (key == "decimal") s.decimal = value == "," ? decimal_mark::comma : decimal_mark::point;
        else if (key == "day_first") s.day_first = value == "1";
        else if (key == "date_format") s.date_format = value;
        else if (key == "max_line") {
            // Expects digits only: "64" gives 6, then 64. An empty value gives 0.
            std::size_t n = 0;
            for (char c : value) n = n * 10 + static_cast<std::size_t>(c - '0');
            s.max_line = n;
        } else if (key == "extra") s.extra.emplace_back(value);
        else if (key == "spelling") s.say = value == "page" ? page_option : js_option;
        else return false;
    }
    return true;
}

}  // namespace

// Reads text[0, size) under options ("key=value" lines); returns a result
// for zarn_free_prices, or null when there is no memory for one.
extern "C" __attribute__((visibility("default"))) result* zarn_read_prices(const char* text, std::uint32_t size,
                                                                           const char* options,
                                                                           std::uint32_t options_size) {
    auto* r = new (std::nothrow) result;
    if (r == nullptr) return nullptr;
    settings s;
    // Set before the options are parsed, so that a "spelling" line can replace js_option. The next
    // two settings have no key, so the caller cannot change them.
    s.say = js_option;
    s.gap_policy = gaps::propagate;
    s.keep_times = true;
    std::string& j = r->json;
    if (!parse_options(std::string_view(options, options_size), s)) {
        j = "{\"error\":{\"kind\":\"options\",\"message\":\"options the reader does not take\",\"line\":0}}";
    } else {
        // The source has an empty name, so messages can begin with the separator that would follow
        // it, ", " or ": ". The code below cuts that off.
        text_lines lines(std::string_view(text, size), "");
        layout form;
        error e;
        // read_series runs only when a layout was found. The names and numeric columns are written
        // before ok is tested, so an error report also carries whatever form holds by then.
        const bool ok = find_layout(lines, s, form, e) && read_series(lines, form, s, r->read, e);
        j = "{\"names\":[";
        for (std::size_t c = 0; c < form.names.size(); ++c) {
            if (c) j += ',';
            json_string(j, form.names[c]);
        }
        j += "],\"numeric\":[";
        for (std::size_t c = 0; c < form.numeric.size(); ++c) j += (c ? "," : "") + std::to_string(form.numeric[c]);
        j += "]";
        if (!ok) {
            // The message names the source first: the page puts the file's name there.
            j += ",\"error\":{\"kind\":";
            json_string(j, e.kind);
            j += ",\"message\":";
            json_string(j, e.message.rfind(", ", 0) == 0 ? std::string_view(e.message).substr(2)
                           : e.message.rfind(": ", 0) == 0 ? std::string_view(e.message).substr(2)
                                                           : std::string_view(e.message));
            j += ",\"line\":" + std::to_string(e.line) + "}}";
        } else {
            const price_series& read = r->read;
            j += ",\"header\":" + std::string(form.header ? "true" : "false") + ",\"delimiter\":";
            // The delimiter goes through json_string because a tab must be escaped there.
            json_string(j, std::string_view(&form.delimiter, 1));
            j += ",\"decimalComma\":" + std::string(read.decimal_comma ? "true" : "false");
            j += ",\"column\":" + std::to_string(form.column) + ",\"date\":";
            json_index(j, form.date);
            j += ",\"time\":";
            json_index(j, form.time);
            j += ",\"reversed\":" + std::string(read.any_reversed() ? "true" : "false");
            j += ",\"intraday\":" + std::string(read.intraday ? "true" : "false");
            j += ",\"gapRows\":" + std::to_string(read.gap_cells);
            j += ",\"firstGapLine\":" + std::to_string(read.first_gap_line) + ",\"note\":";
            json_string(j, form.note);
            j += ",\"warning\":";
            // The kind decides whether there is a warning. With one set, the warning text must
            // hold at least the two characters that are cut off below.
            if (read.warning_kind.empty()) {
                j += "null";
            } else {
                j += "{\"kind\":";
                json_string(j, read.warning_kind);
                j += ",\"message\":";
                json_string(j, std::string_view(read.warning).substr(2));  // after the (empty) source's ": "
                j += "}";
            }
            j += ",\"groups\":[";
            for (std::size_t g = 0; g < read.groups.size(); ++g) {
                j += g ? ",{\"key\":" : "{\"key\":";
                json_string(j, read.groups[g].key);
                j += ",\"rows\":" + std::to_string(read.groups[g].rows) + "}";
            }
            j += "],\"extra\":[";
            for (std::size_t x = 0; x < form.extra.size(); ++x) {
                if (x) j += ',';
                json_index(j, form.extra[x]);
            }
            j += "]}";
            // Set only once both reading steps have succeeded; in the other cases ok, the counts
            // and the data pointers keep their zeros and nulls.
            r->ok = 1;
            r->rows = static_cast<std::uint32_t>(read.rows);
            // read is a reference to r->read and not a copy, so this pointer stays good after the
            // return.
            r->values = read.values.data();
            if (form.date) {
                // The times are converted to double, a type JavaScript can view directly. Without
                // a date column the pointer stays null.
                r->time_values.assign(read.times.begin(), read.times.end());
                r->times = r->time_values.data();
            }
            // The result has room for eight pointers. The JSON's "extra" list is not cut, so it
            // can be longer than this count.
            r->extra_count = static_cast<std::uint32_t>(std::min<std::size_t>(read.extra.size(), 8));
            for (std::size_t x = 0; x < r->extra_count; ++x)
                r->extra[x] = form.extra[x] ? read.extra[x].data() : nullptr;
        }
    }
    // Taken last, because each append to the JSON may move its storage.
    r->info = j.data();
    r->info_size = static_cast<std::uint32_t>(j.size());
    return r;
}

// Frees the JSON and the series with the result, so the caller copies them out first. Null is
// allowed, as delete ignores it.
extern "C" __attribute__((visibility("default"))) void zarn_free_prices(result* r) { delete r; }

// The C++ runtime's handler for a call of a pure virtual function (the line
// sources have them) prints to standard error, which would make the module
// import WASI's files; no such call happens, and one would trap here.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
