#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace zarn::csv {
namespace {

// Appended rather than concatenated: GCC 12 warns wrongly (-Wrestrict) on
// a literal plus a temporary string.
std::string in_quotes(std::string_view s) {
    std::string out(1, '"');
    out.append(s);
    out += '"';
    return out;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string delimiter_name(char d) {
    if (d == '\t') return "tab";
    std::string out(1, '\'');
    out += d;
    out += '\'';
    return out;
}

std::string join_names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + in_quotes(n);
    return out;
}

[[noreturn]] void fail(const line_source& lines, std::size_t line, const std::string& what) {
    throw input_error(lines.name() + ", line " + std::to_string(line) + ": " + what);
}

// A line as the rows see it: no byte order mark on line 1, no CR at the end.
std::string_view clean_line(std::string_view line, std::size_t number, bool* had_cr = nullptr) {
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    if (had_cr != nullptr) *had_cr = cr;
    return line;
}

// Only spaces, and tabs unless they split fields: such lines at the end
// are dropped, inside they are one empty field.
bool is_blank(std::string_view line, char delimiter) {
    return std::all_of(line.begin(), line.end(),
                       [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); });
}

std::size_t count_unquoted(std::string_view line, char c) {
    std::size_t n = 0;
    bool quoted = false;
    for (char x : line) {
        if (x == '"') quoted = !quoted;
        else if (x == c && !quoted) ++n;
    }
    return n;
}

char detect_delimiter(const line_source& lines, std::size_t line_number, std::string_view line,
                      const settings& s) {
    if (s.delimiter != 0) return s.delimiter;
    char best = s.decimal_comma ? ';' : ',';
    std::size_t best_count = 0;
    for (char c : {',', ';', '\t'}) {
        if (c == ',' && s.decimal_comma) continue;
        const std::size_t n = count_unquoted(line, c);
        if (n > best_count) {
            best = c;
            best_count = n;
        } else if (n == best_count && n > 0) {
            fail(lines, line_number, "the first line has as many " + delimiter_name(best) + " as " +
                                         delimiter_name(c) + ": give --delimiter");
        }
    }
    if (best_count == 0 && s.decimal_comma && count_unquoted(line, ',') > 0)
        fail(lines, line_number, "the first line splits at ',' only, which --decimal-comma leaves to the "
                                 "numbers: give --delimiter");
    return best;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --column or --group-by: a 1-based index, a name, or a name in another case.
std::size_t find_column(const line_source& lines, std::size_t line_number, const layout& form,
                        const std::string& wanted, const char* option) {
    const auto& names = form.names;
    if (all_digits(wanted)) {
        std::size_t index = 0;
        const auto [ptr, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
        if (ec != std::errc() || ptr != wanted.data() + wanted.size() || index == 0 || index > names.size())
            fail(lines, line_number,
                 "no column " + wanted + ": the input has " + std::to_string(names.size()) +
                     (names.size() == 1 ? " column" : " columns") + " (" + option + " takes 1 ... " +
                     std::to_string(names.size()) + " or a name)");
        return index - 1;
    }
    for (std::size_t c = 0; c < names.size(); ++c)
        if (names[c] == wanted) return c;
    std::vector<std::size_t> loose;
    for (std::size_t c = 0; c < names.size(); ++c)
        if (equal_ignoring_case(names[c], wanted)) loose.push_back(c);
    if (loose.size() == 1) return loose.front();
    const std::string which = loose.empty() ? "no column named " : "several columns named ";
    fail(lines, line_number,
         which + in_quotes(wanted) + (form.header ? "; the header has " : "; the columns are ") +
             join_names(names));
}

// The column to compute on when --column is not given: close, else adj
// close, else the one column whose first cell that is not a gap is a number.
std::size_t default_column(line_source& lines, std::size_t header_line, const layout& form,
                           const settings& s, const std::vector<std::string>& first_fields) {
    const auto& names = form.names;
    const auto usable = [&](std::size_t c) { return !form.group || *form.group != c; };
    for (const char* wanted : {"close", "adj close", "adjclose"})
        for (std::size_t c = 0; c < names.size(); ++c)
            if (usable(c) && equal_ignoring_case(names[c], wanted)) return c;
    if (names.size() == 1) return 0;

    enum class kind { unknown, number, comma_number, text };
    std::vector<kind> kinds(names.size(), kind::unknown);
    std::size_t open = names.size();
    const auto classify = [&](const std::vector<std::string>& fields) {
        for (std::size_t c = 0; c < names.size(); ++c) {
            if (kinds[c] != kind::unknown) continue;
            float v = 0.0f;
            const cell_kind k = read_cell(fields[c], s.decimal_comma, v);
            if (k == cell_kind::gap) continue;
            kinds[c] = k == cell_kind::number ? kind::number : kind::text;
            if (k == cell_kind::not_a_number && !s.decimal_comma &&
                read_cell(fields[c], true, v) == cell_kind::number)
                kinds[c] = kind::comma_number;
            --open;
        }
    };
    if (!form.header) classify(first_fields);
    std::vector<std::string> fields;
    std::string_view line;
    std::size_t n = header_line;
    // Rows that do not split are left for read_series to report.
    while (open > 0 && lines.next(line)) {
        line = clean_line(line, ++n);
        if (is_blank(line, form.delimiter)) continue;
        std::size_t count = 0;
        try {
            count = split_fields(line, form.delimiter, fields, lines.name(), n);
        } catch (const input_error&) {
            break;
        }
        if (count != names.size()) break;
        classify(fields);
    }
    std::vector<std::size_t> numeric;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (!usable(c)) continue;
        // Not silently the next column of numbers, such as the volume.
        if (kinds[c] == kind::comma_number)
            fail(lines, header_line,
                 describe_column(form, c) + " holds numbers with a decimal comma: give --decimal-comma "
                 "(or --column)");
        if (kinds[c] == kind::number) numeric.push_back(c);
    }
    if (numeric.size() == 1) return numeric.front();
    const std::string listed = (form.header ? "the header has " : "the columns are ") + join_names(names);
    if (numeric.empty())
        fail(lines, header_line, "no column of numbers to compute on; " + listed + ": give --column");
    std::vector<std::string> candidates;
    for (std::size_t c : numeric) candidates.push_back(names[c]);
    fail(lines, header_line,
         "several columns hold numbers (" + join_names(candidates) +
             ") and none is named close or adj close: give --column");
}

std::string field_count_message(const layout& form, std::size_t count) {
    return std::to_string(count) + (count == 1 ? " field" : " fields") +
           (form.header ? " where the header has " : " where the first line has ") +
           std::to_string(form.names.size()) + " (fields split at " + delimiter_name(form.delimiter) +
           ": --delimiter sets another, --decimal-comma reads 1234,56)";
}

}  // namespace

bool text_lines::next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
}

bool file_lines::fill() {
    if (done_) return false;
    at_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (end_ > 0) return true;
    if (std::ferror(file_)) throw input_error("cannot read " + name_ + ": " + std::strerror(errno));
    done_ = true;
    return false;
}

bool file_lines::next(std::string_view& line) {
    line_.clear();
    bool any = false;
    while (true) {
        if (at_ == end_ && !fill()) {
            line = line_;
            return any;
        }
        any = true;
        const char* start = buffer_.data() + at_;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - at_));
        if (newline == nullptr) {
            line_.append(start, end_ - at_);
            at_ = end_;
            continue;
        }
        const auto length = static_cast<std::size_t>(newline - start);
        at_ += length + 1;
        if (line_.empty()) {
            line = std::string_view(start, length);
        } else {
            line_.append(start, length);
            line = line_;
        }
        return true;
    }
}

void file_lines::rewind() {
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        throw input_error("cannot read " + name_ + " again: " + std::strerror(errno));
    std::clearerr(file_);
    at_ = end_ = 0;
    done_ = false;
}

cell_kind read_cell(std::string_view cell, bool decimal_comma, float& value) {
    cell = trim(cell);
    if (cell.empty() || cell == "-" || equal_ignoring_case(cell, "null")) return cell_kind::gap;
    std::string_view digits = cell;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-' || digits.front() == '+') return cell_kind::not_a_number;
    }
    std::string converted;
    if (decimal_comma) {
        if (digits.find('.') != std::string_view::npos) return cell_kind::not_a_number;
        converted.assign(digits);
        std::replace(converted.begin(), converted.end(), ',', '.');
        digits = converted;
    }
    const char* last = digits.data() + digits.size();
    float v = 0.0f;
    const auto [ptr, ec] = std::from_chars(digits.data(), last, v);
    if (ptr != last) return cell_kind::not_a_number;
    if (ec == std::errc::result_out_of_range) {
        // Below half the smallest subnormal the value rounds to a signed
        // zero; only a magnitude beyond the largest float is an error.
        const double magnitude = std::fabs(std::strtod(std::string(digits).c_str(), nullptr));
        if (magnitude >= 1.0) return cell_kind::out_of_range;
        v = digits.front() == '-' ? -0.0f : 0.0f;
    } else if (ec != std::errc()) {
        return cell_kind::not_a_number;
    }
    if (std::isnan(v)) return cell_kind::gap;
    value = v;
    return cell_kind::number;
}

std::size_t split_fields(std::string_view line, char delimiter, std::vector<std::string>& fields,
                         const std::string& source, std::size_t line_number) {
    const auto where = [&](std::size_t column, const char* what) {
        return input_error(source + ", line " + std::to_string(line_number) + ": column " +
                           std::to_string(column) + ": " + what);
    };
    const auto blank = [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); };
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        if (fields.size() <= count) fields.emplace_back();
        std::string& field = fields[count];
        field.clear();
        const std::size_t start = i;
        while (i < line.size() && blank(line[i])) ++i;
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size()) throw where(count + 1, "quoted field without its closing quote");
                if (line[i] != '"') {
                    field += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            while (i < line.size() && blank(line[i])) ++i;
            if (i < line.size() && line[i] != delimiter) throw where(count + 1, "text after the closing quote");
        } else {
            const std::size_t end = std::min(line.find(delimiter, start), line.size());
            field.assign(line.substr(start, end - start));
            i = end;
        }
        ++count;
        if (i >= line.size()) return count;
        ++i;  // the delimiter
    }
}

std::string describe_column(const layout& form, std::size_t c) {
    return "column " + std::to_string(c + 1) + (form.header ? " (" + in_quotes(form.names[c]) + ")" : "");
}

layout find_layout(line_source& lines, const settings& s) {
    lines.rewind();
    layout form;
    std::string_view line;
    std::size_t n = 0;
    bool found = false;
    while (!found && lines.next(line)) {
        line = clean_line(line, ++n, &form.crlf);
        found = !trim(line).empty() && (s.comment == 0 || line.front() != s.comment);
    }
    if (!found)
        throw input_error(lines.name() + (n == 0 ? ": no input: it is empty"
                                                 : ": no input: only blank and comment lines"));
    const std::string first(line);
    form.delimiter = detect_delimiter(lines, n, first, s);
    std::vector<std::string> fields;
    const std::size_t count = split_fields(first, form.delimiter, fields, lines.name(), n);
    fields.resize(count);
    form.header = std::none_of(fields.begin(), fields.end(), [&](const std::string& f) {
        float v = 0.0f;
        return read_cell(f, s.decimal_comma, v) == cell_kind::number;
    });
    if (form.header) {
        for (const auto& f : fields) form.names.emplace_back(trim(f));
        form.header_text = first;
        form.lines_before_rows = n;
    } else {
        for (std::size_t c = 0; c < count; ++c)
            form.names.push_back(count == 1 ? "value" : "column" + std::to_string(c + 1));
        for (const auto& name : form.names)
            form.header_text += (form.header_text.empty() ? "" : std::string(1, form.delimiter)) + name;
        form.lines_before_rows = n - 1;
    }
    if (!s.group_by.empty()) form.group = find_column(lines, n, form, s.group_by, "--group-by");
    form.column = s.column.empty() ? default_column(lines, n, form, s, fields)
                                   : find_column(lines, n, form, s.column, "--column");
    if (form.group && *form.group == form.column)
        fail(lines, n, "--group-by names the column of prices, " + describe_column(form, form.column));
    lines.rewind();
    return form;
}

series read_series(line_source& lines, const layout& form, const settings& s) {
    lines.rewind();
    series out;
    std::string_view line;
    std::size_t n = 0;
    while (n < form.lines_before_rows && lines.next(line)) ++n;

    std::vector<std::string> fields;
    std::string group;
    std::size_t group_last_line = 0;
    std::unordered_map<std::string, std::size_t> ended;  // group value -> its last line

    const auto take = [&](std::size_t line_number, std::size_t count) {
        if (count != form.names.size()) fail(lines, line_number, field_count_message(form, count));
        if (form.group) {
            const std::string_view key = trim(fields[*form.group]);
            if (out.groups.empty() || key != group) {
                if (!out.groups.empty()) ended.emplace(group, group_last_line);
                if (const auto it = ended.find(std::string(key)); it != ended.end())
                    fail(lines, line_number,
                         describe_column(form, *form.group) + ": group " + in_quotes(key) +
                             " again, after other rows; its rows ended at line " +
                             std::to_string(it->second) + " (rows of one group must be together)");
                group.assign(key);
                out.groups.emplace_back();
            }
        } else if (out.groups.empty()) {
            out.groups.emplace_back();
        }
        const std::string& cell = fields[form.column];
        float value = 0.0f;
        bool keep = true;
        switch (read_cell(cell, s.decimal_comma, value)) {
            case cell_kind::number: break;
            case cell_kind::gap:
                if (s.gap_policy == gaps::error)
                    fail(lines, line_number,
                         describe_column(form, form.column) + ": " +
                             (trim(cell).empty() ? std::string("an empty cell") : in_quotes(trim(cell))) +
                             " is a gap, which --gaps error refuses");
                if (s.gap_policy == gaps::skip) {
                    if (out.gap_rows++ == 0) out.first_gap_line = line_number;
                    keep = false;
                    break;
                }
                value = std::numeric_limits<float>::quiet_NaN();
                break;
            case cell_kind::not_a_number:
                fail(lines, line_number,
                     describe_column(form, form.column) + ": " + in_quotes(trim(cell)) + " is not a number" +
                         (!s.decimal_comma && cell.find(',') != std::string::npos
                              ? " (for a decimal comma give --decimal-comma)"
                              : ""));
            case cell_kind::out_of_range:
                fail(lines, line_number,
                     describe_column(form, form.column) + ": " + in_quotes(trim(cell)) +
                         " is beyond the float range");
        }
        if (keep) {
            if (out.groups.back().values == static_cast<std::size_t>(INT_MAX))
                fail(lines, line_number, "more rows than the indicators take (2^31 - 1)");
            out.values.push_back(value);
            ++out.groups.back().values;
        }
        ++out.rows;
        out.last_line = group_last_line = line_number;
    };

    std::size_t pending = 0, pending_first = 0;
    while (lines.next(line)) {
        line = clean_line(line, ++n);
        if (is_blank(line, form.delimiter)) {
            if (pending++ == 0) pending_first = n;
            continue;
        }
        for (; pending > 0; --pending) {
            fields.resize(std::max<std::size_t>(fields.size(), 1));
            fields[0].clear();
            take(pending_first++, 1);
        }
        take(n, split_fields(line, form.delimiter, fields, lines.name(), n));
    }
    return out;
}

row_cursor::row_cursor(line_source& lines, const layout& form, const settings& s, const series& read)
    : lines_(lines), form_(form), settings_(s), read_(read) {
    lines_.rewind();
    std::string_view line;
    while (line_number_ < form_.lines_before_rows && lines_.next(line)) ++line_number_;
}

bool row_cursor::next(row& r) {
    if (line_number_ >= read_.last_line) return false;
    std::string_view line;
    const auto changed = [&] { return input_error(lines_.name() + " changed while it was read"); };
    if (!lines_.next(line)) throw changed();
    line = clean_line(line, ++line_number_);
    std::size_t count = 1;
    if (is_blank(line, form_.delimiter)) {
        fields_.resize(std::max<std::size_t>(fields_.size(), 1));
        fields_[0].clear();
    } else {
        count = split_fields(line, form_.delimiter, fields_, lines_.name(), line_number_);
    }
    if (count != form_.names.size()) throw changed();
    float value = 0.0f;
    r.text = line;
    r.gap = settings_.gap_policy == gaps::skip &&
            read_cell(fields_[form_.column], settings_.decimal_comma, value) == cell_kind::gap;
    r.new_group = false;
    if (form_.group) {
        const std::string_view key = trim(fields_[*form_.group]);
        r.new_group = !started_ || key != group_;
        group_.assign(key);
    }
    started_ = true;
    return true;
}

}  // namespace zarn::csv
