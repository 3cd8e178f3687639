// Fuzz target for the tool's CSV reader. An input whose first byte is odd
// describes a table (columns, rows, cells, delimiter, line ends, comments,
// groups, one optional fault); the target writes it as CSV, reads it back and
// aborts unless a fault gives an error and a sound table gives exactly its
// values and groups. Any other input is read as CSV text as it is, under
// options from its second byte: it may fail, but what it reads must hang
// together, and reading it through a file with a tiny buffer must agree.
#include "csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zarn::test {
namespace {

// Spends a fuzz input byte by byte on choices and runs the CSV reader on the text that results.
// The entry point takes the first byte off and hands the same bytes object by reference to
// structured() or raw(), so the order of reads is the input format, and moving one changes what
// saved inputs mean. Both send a line source through read_all(), which packs the layout, the
// series, the cursor's counts or the error text into an outcome. check_consistent() holds a
// successful outcome to its own sums, and a broken expectation ends in fault(), which aborts.
class bytes {
public:
    bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Past the end this gives 0 and stays put, so a short input still describes a whole table and
    // pos_ never passes size_, which the subtraction in rest() needs.
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | u8();
        return v;
    }
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
        pos_ = size_;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] void fault(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "csv fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

// After an error ok stays false, and form, read and the counts hold only what the steps before it
// had filled, so callers use them only once ok is set.
struct outcome {
    bool ok = false;
    std::string error;
    csv::layout form;
    csv::price_series read;
    std::size_t cursor_rows = 0, cursor_gaps = 0, cursor_groups = 0;
};

outcome read_all(csv::line_source& lines, const csv::settings& s) {
    outcome o;
    try {
        o.form = csv::find_layout(lines, s);
        o.read = csv::read_series(lines, o.form, s);
        csv::row_cursor rows(lines, o.form, s, o.read);
        csv::row_cursor::row row;
        csv::error e;
        while (rows.next(row, e)) {
            ++o.cursor_rows;
            o.cursor_gaps += row.gap ? 1 : 0;
            o.cursor_groups += row.new_group ? 1 : 0;
        }
        // The loop ends both at the last row and on an error, so e decides, and ok is set only
        // once this call has returned.
        csv::check(e.kind.empty(), e);
        o.ok = true;
    } catch (const csv::input_error& e) {
        o.error = e.what();
        if (o.error.rfind("t", 0) != 0 && o.error.rfind("cannot read t", 0) != 0)
            fault("message without the source name:", o.error);
    }
    return o;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What holds for any text that reads.
void check_consistent(const outcome& o, const csv::settings& s) {
    if (!o.ok) return;
    const auto& r = o.read;
    std::size_t in_groups = 0;
    // Checked without a group column too, so an ungrouped read must also report groups that cover
    // all its values.
    for (const auto& g : r.groups) in_groups += g.values;
    if (in_groups != r.values.size()) fault("groups do not add up to the values");
    if (r.rows != r.values.size() + r.gap_rows) fault("rows are neither values nor gaps");
    if (s.gap_policy != csv::gaps::skip && r.gap_rows != 0) fault("gap rows without skip");
    for (float v : r.values)
        if (std::isnan(v) && s.gap_policy != csv::gaps::propagate) fault("a NaN value kept");
    if (o.form.column >= o.form.names.size()) fault("value column out of range");
    if (o.form.group && *o.form.group == o.form.column) fault("grouped by the value column");
    if (o.cursor_rows != r.rows || o.cursor_gaps != r.gap_rows) fault("rows differ when read again");
    if (o.form.group && o.cursor_groups != r.groups.size()) fault("groups differ when read again");
}

void raw(bytes& in) {
    const std::uint8_t options = in.u8();
    csv::settings s;
    s.delimiter = "\0,;\t"[options & 3];
    if ((options & 4) != 0 && s.delimiter != ',') s.decimal = csv::decimal_mark::comma;
    // The shift keeps all five upper bits, so the policy overlaps the column and group choices:
    // options 0x28 gives 5 % 3 = 2, the error policy, together with column "1".
    s.gap_policy = (options >> 3) % 3 == 0 ? csv::gaps::skip : (options >> 3) % 3 == 1 ? csv::gaps::propagate : csv::gaps::error;
    const char* columns[] = {"", "1", "2", "close"};
    s.column = columns[(options >> 5) & 3];
    if ((options & 0x80) != 0) s.group_by.push_back('1');
    // From 1 to 8 bytes: never empty, yet small enough that longer lines and even \r\n pairs can
    // fall across refills.
    const std::size_t buffer_size = 1 + in.u8() % 8;
    const std::string text = in.rest();

    csv::text_lines memory(text, "t");
    const outcome a = read_all(memory, s);
    check_consistent(a, s);

    std::FILE* f = std::tmpfile();
    if (f == nullptr) return;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) fault("tmpfile write");
    csv::file_lines file(f, "t", buffer_size);
    const outcome b = read_all(file, s);
    std::fclose(f);
    if (a.ok != b.ok || a.error != b.error) fault("memory and file differ:", a.error + " | " + b.error);
    if (a.ok) {
        if (a.read.values.size() != b.read.values.size()) fault("memory and file values differ");
        for (std::size_t j = 0; j < a.read.values.size(); ++j)
            if (!same_bits(a.read.values[j], b.read.values[j])) fault("memory and file values differ");
    }
}

std::string number_text(float v, bool decimal_comma) {
    char buffer[64];
    // With no precision given, to_chars writes the shortest text that reads back to the same
    // float, which is what lets structured() demand equal bits. It adds no terminator, hence the
    // string built up to ptr.
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string s(buffer, ptr);
    if (decimal_comma)
        for (char& c : s)
            if (c == '.') c = ',';
    return s;
}

// Notes the expected values and groups while it writes the text, then compares them with what was
// read. Three setup bytes come first, then five for each row: one of cell style and four of value.
// Rows past the end of the input get zeros, that is, an unquoted 0 in the value column.
void structured(bytes& in) {
    const std::uint8_t shape = in.u8(), style = in.u8(), damage_byte = in.u8();
    const std::size_t ncols = 1 + shape % 4;
    const std::size_t nrows = (shape >> 2) % 24;
    // shape >> 7 is 0 or 1, so the value column is the last one or, with the top bit set, the
    // first. Shape 14 gives 3 columns, 3 rows and the value in column 2.
    const std::size_t value_column = (shape >> 7) % ncols == 0 ? ncols - 1 : 0;
    const char delimiter = ",;\t"[style % 3];
    const bool decimal_comma = delimiter != ',' && (style & 4) != 0;
    const bool crlf = (style & 8) != 0;
    const bool comments = (style & 16) != 0;
    const bool grouped = ncols > 1 && value_column != 0 && (style & 32) != 0;
    const bool propagate = (style & 64) != 0;
    const bool explicit_delimiter = (style & 128) != 0;
    const std::string end = crlf ? "\r\n" : "\n";

    csv::settings s;
    s.delimiter = explicit_delimiter ? delimiter : '\0';
    // Stated for a file that is not comma-delimited: the shortest text of a
    // float may read both ways (1.234), which a file of them leaves open.
    if (delimiter != ',') s.decimal = decimal_comma ? csv::decimal_mark::comma : csv::decimal_mark::point;
    s.gap_policy = propagate ? csv::gaps::propagate : csv::gaps::skip;
    if (grouped) s.group_by = "c0";

    enum { none, extra_field, missing_field, open_quote, not_a_number, group_back };
    // Remainders 0 to 2 mean no damage and 3 to 7 map to 1 to 5. A damage_byte of 44 gives 4,
    // hence missing_field, and with 3 rows 5 % 3 puts it in row 2.
    int damage = nrows == 0 ? none : damage_byte % 8 < 3 ? none : damage_byte % 8 - 2;
    // Dropping the only field would leave an empty line rather than a short row.
    if (damage == missing_field && ncols == 1) damage = open_quote;
    const std::size_t damaged_row = nrows == 0 ? 0 : (damage_byte >> 3) % nrows;

    std::string text = comments ? "# exported" + end + "#" + end : "";
    for (std::size_t c = 0; c < ncols; ++c)
        text += (c ? std::string(1, delimiter) : "") + (c == value_column ? "close" : "c" + std::to_string(c));
    text += end;

    std::vector<float> values;
    std::vector<std::size_t> groups;
    std::size_t group = 0;
    std::string first_key;
    bool came_back = false;
    for (std::size_t r = 0; r < nrows; ++r) {
        const std::uint8_t cell_style = in.u8();
        // The last row back in the first group, after rows of another one.
        const bool back = damage == group_back && r == nrows - 1 && group > 1;
        // Row 0 always opens a group, so groups.back() below has an element.
        if (grouped && (r == 0 || (cell_style & 1))) {
            ++group;
            groups.push_back(0);
        }
        std::vector<std::string> fields;
        for (std::size_t c = 0; c < ncols; ++c) {
            std::string field;
            if (c == value_column) {
                const std::uint32_t bits = in.u32();
                float v = 0.0f;
                std::memcpy(&v, &bits, sizeof v);
                // A lone blank cell would be a blank line, dropped at the end.
                const char* gap_forms[] = {"null", "NaN", "-", "nan", "NULL", ""};
                const std::size_t forms = ncols == 1 ? 5 : 6;
                // NaN bits are written as a gap, since they have no number to compare. Under skip
                // a gap adds to neither values nor groups, so a group made only of gaps keeps 0
                // and must still be reported.
                if (std::isnan(v) || (cell_style & 6) == 6) {
                    field = gap_forms[bits % forms];
                    if (propagate) values.push_back(std::nanf(""));
                    if (propagate && grouped) ++groups.back();
                } else {
                    field = number_text(v, decimal_comma);
                    values.push_back(v);
                    if (grouped) ++groups.back();
                }
                // Spaces go on before the quotes and so end up inside them: style 24 turns 1.5
                // into " 1.5 ", which must still read as 1.5.
                if (cell_style & 8) field = " " + field + " ";
                if (cell_style & 16) field = "\"" + field + "\"";
            } else if (grouped && c == 0) {
                field = "g" + std::to_string(group);
                if (r == 0) first_key = field;
                if (back) field = first_key;
                // group_back does damage only if the key really returned; without grouping, or
                // with one group so far, the table stays sound and must read.
                came_back = came_back || back;
            } else {
                field = "t" + std::to_string(cell_style >> 5);
                if (cell_style & 32) field = "\"x" + std::string(1, delimiter) + "\"\"y\"";
            }
            fields.push_back(field);
        }
        if (r == damaged_row) {
            if (damage == extra_field) fields.push_back("e");
            if (damage == missing_field) {
                fields.pop_back();
                // Not a blank line, which at the end is dropped as no row.
                if (fields.size() == 1 && fields[0].find_first_not_of(" \t") == std::string::npos)
                    fields[0] = "m";
            }
            if (damage == open_quote) fields.back() = "\"" + fields.back();
            if (damage == not_a_number) fields[value_column] = "x1";
        }
        for (std::size_t c = 0; c < fields.size(); ++c) text += (c ? std::string(1, delimiter) : "") + fields[c];
        text += end;
    }
    // A header without rows is refused too.
    const bool must_fail = nrows == 0 || (damage != none && (damage != group_back || came_back));

    csv::text_lines lines(text, "t");
    const outcome o = read_all(lines, s);
    if (must_fail) {
        if (o.ok) fault("a damaged table read as sound:", text);
        return;
    }
    if (!o.ok) fault("a sound table refused:", o.error + "\n" + text);
    check_consistent(o, s);
    // One column and no delimiter given: nothing to find, the default stands.
    const char found = ncols == 1 && !explicit_delimiter ? (decimal_comma ? ';' : ',') : delimiter;
    if (o.form.column != value_column || o.form.delimiter != found || !o.form.header || (o.form.line_end == "\r\n") != crlf)
        fault("wrong layout:", text);
    if (o.read.values.size() != values.size()) fault("wrong number of values:", text);
    // Gaps kept as NaN may come back with other NaN bits; everything else must match exactly,
    // signed zeros included.
    for (std::size_t j = 0; j < values.size(); ++j)
        if (!same_bits(values[j], o.read.values[j]) && !(std::isnan(values[j]) && std::isnan(o.read.values[j])))
            fault("a value read wrongly:", text);
    if (grouped) {
        if (o.read.groups.size() != groups.size()) fault("wrong groups:", text);
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (o.read.groups[g].values != groups[g]) fault("wrong group size:", text);
    }
}

}  // namespace
}  // namespace zarn::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zarn::test::bytes in(data, size);
    if (in.u8() & 1) zarn::test::structured(in);
    else zarn::test::raw(in);
    return 0;
}
