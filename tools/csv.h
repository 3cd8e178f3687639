// The reader of price files: lines from a file or from memory, cells read as
// binary32 numbers, gaps or dates, and the layout of a price file (delimiter,
// header, price, date and time columns, groups, decimal mark) found from its
// first lines. The rules it follows are docs/csv-rules.md. It is the one
// reader of the project: the tool, the Python package and the page (in the
// wasm modules) all use it. It throws nothing: every step returns false and
// fills an error, so that it builds without exceptions; builds with them get
// throwing wrappers at the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#if defined(__cpp_exceptions)
#include <stdexcept>
#endif

namespace zarn::csv {

enum class gaps { skip, propagate, error };

// A refusal: kind is one of the error kinds of the rules (utf16, ragged,
// order, ...), message names the source, line, column and cell, and the
// option that reads the file where one does; line is 0 when none.
struct error {
    std::string kind;
    std::string message;
    std::size_t line = 0;
};

// The choices a message can point to, named as each consumer spells them.
enum class option {
    decimal_comma, decimal_point, day_first, date_format, date_none, date, column, group_by,
    header, no_header, delimiter, comment, max_line,
};
using option_namer = std::string (*)(option, std::string_view value);
// The tool's spelling: --decimal-comma, --date-format '%d/%m/%Y', ...
std::string tool_option(option o, std::string_view value);

enum class header_choice { detect, yes, no };
enum class decimal_mark { detect, point, comma };

struct settings {
    char delimiter = 0;  // 0: the one of ',' ';' tab '|' found in the first line (or its sep= line)
    decimal_mark decimal = decimal_mark::detect;  // detect: from the prices that tell
    char comment = '#';  // lines starting with it are skipped before the first row
    header_choice header = header_choice::detect;
    std::string column;  // name or 1-based index; empty: the default choice
    std::string date;    // name or 1-based index; empty: found; "none": no dates
    std::string group_by;
    bool day_first = false;   // slash and dash dates are DD/MM/YYYY
    std::string date_format;  // strftime-like codes; empty: the form found
    gaps gap_policy = gaps::skip;
    bool keep_times = false;  // fill price_series::times
    std::size_t max_line = std::size_t(1) << 20;
    // Other columns read as numbers by name (any case, <> removed), each a
    // double per row (NaN where not a number); a name not found is left out.
    std::vector<std::string> extra;
    option_namer say = tool_option;
};

// A --date-format checked: empty when it reads dates, else why not.
std::string check_date_format(std::string_view format);

// Lines without their line end, read again from the start after rewind().
// The line end is the file's: LF (a CR before it dropped by the reader), or
// CR alone when the first line end of the input is a lone CR. A line longer
// than the bound, or a read that fails, ends the lines with failure() set.
class line_source {
public:
    virtual ~line_source() = default;
    virtual bool next(std::string_view& line) = 0;
    virtual bool rewind() = 0;
    // Offset of the start of the line next() returns next.
    virtual std::uint64_t position() const = 0;
    // The bytes [begin, end); next() then needs a rewind() first.
    virtual bool read_range(std::uint64_t begin, std::uint64_t end, std::string& out) = 0;
    const std::string& name() const { return name_; }
    bool cr_only() const { return cr_only_; }
    // The first bytes of the input (64 KiB at most), read before any line.
    std::string_view head() const { return head_; }
    void set_max_line(std::size_t bytes) { max_line_ = bytes; }
    const error* failure() const { return failed_ ? &error_ : nullptr; }

protected:
    // Sets failure(); returns false, for next() to return.
    bool fail(std::string kind, std::string message, std::size_t line = 0);
    bool too_long(std::size_t line_number);
    std::string name_;
    std::string head_;
    bool cr_only_ = false;
    std::size_t max_line_ = std::size_t(1) << 20;
    std::size_t lines_read_ = 0;
    bool failed_ = false;
    error error_;
};

inline constexpr std::size_t head_size = std::size_t(1) << 16;

class text_lines final : public line_source {
public:
    text_lines(std::string_view text, std::string name);
    bool next(std::string_view& line) override;
    bool rewind() override {
        at_ = 0;
        lines_read_ = 0;
        return !failed_;
    }
    std::uint64_t position() const override { return std::min(at_, text_.size()); }
    bool read_range(std::uint64_t begin, std::uint64_t end, std::string& out) override;

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Over a seekable stream (csv_file.cpp); holds one line and a read buffer,
// whatever the size.
class file_lines final : public line_source {
public:
    file_lines(std::FILE* file, std::string name, std::size_t buffer_size = std::size_t(1) << 16,
               std::size_t max_line = std::size_t(1) << 20);
    bool next(std::string_view& line) override;
    bool rewind() override;
    std::uint64_t position() const override { return position_; }
    bool read_range(std::uint64_t begin, std::uint64_t end, std::string& out) override;

private:
    bool fill();
    std::FILE* file_;
    std::string line_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t position_ = 0;
    bool done_ = false;
};

// What the first bytes of an input say when it is not text: UTF-16, gzip, a
// zip archive, or binary (a NUL byte, or a control byte in the first lines).
// The tool runs it on the first block of a pipe before copying the rest.
bool check_start(std::string_view head, const std::string& name, error& e);

enum class cell_kind { number, gap, not_a_number, out_of_range };

bool is_gap(std::string_view cell);

// A number with '.' as the decimal mark and ',' between thousands, or the
// other way round; correctly rounded to binary32.
cell_kind read_cell(std::string_view cell, bool decimal_comma, float& value);

// Splits a line at the delimiter into fields (views into the line, or into
// scratch for quoted fields, which must outlive them); a quoted field may
// hold the delimiter, and "" stands for one quote. Returns the field count,
// or 0 with e set (kind quote) naming the line and column.
std::size_t split_fields(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                         std::string& scratch, const std::string& source, std::size_t line_number, error& e);

// At most 40 characters of a cell, in double quotes, escaped.
std::string quote_cell(std::string_view cell);

// How the dates of a column are read: found from its first date, or given.
struct date_form {
    enum class kind : std::uint8_t {
        none, iso, ymd, slash, dot, dash, compact, month_mdy, month_dmy, month_ymd, unix_seconds,
        unix_millis, format,
    };
    kind k = kind::none;
    char separator = 0;  // of ymd: '/' or '.'
    bool day_first = false;
    std::string format;
};

struct layout {
    char delimiter = ',';
    bool decimal_comma = false;  // as far as the first lines tell; price_series says at the end
    bool decimal_known = false;
    std::string line_end = "\n";  // as the input's first line ends
    bool byte_order_mark = false;
    bool header = true;
    std::string header_text;         // as read, or made up for a file without one
    std::vector<std::string> names;  // trimmed; column1 ... without a header
    std::vector<std::size_t> numeric;  // columns whose first value is a number
    std::size_t column = 0;
    std::optional<std::size_t> group;
    std::optional<std::size_t> date;
    std::optional<std::size_t> time;  // a time-of-day column joined to the dates
    date_form dates;
    std::size_t date_line = 0;  // of the first date, whose form the others have
    std::string note;           // what the reader says of the dates (Unix seconds, ...), or empty
    std::optional<std::size_t> ticker;  // a ticker-like column, when not grouped
    std::vector<std::optional<std::size_t>> extra;  // of settings::extra
    std::size_t leading_lines = 0;      // sep=, comments and blank lines before the first row
    std::size_t lines_before_rows = 0;  // those and the header
};

// Reads as far as it needs to choose the columns, then rewinds. On a
// refusal of the columns, form.names and form.numeric are filled.
bool find_layout(line_source& lines, const settings& s, layout& form, error& e);

struct group_extent {
    std::size_t values = 0;  // entries of price_series::values it owns
    std::size_t rows = 0;
    std::size_t first_row = 0;  // in file order
    bool reversed = false;      // its dates fall: values are in reverse file order
    std::string key;            // the group column's value
};

struct price_series {
    // Taken bars, group after group, each in time order (gaps left out
    // with skip, NaN with propagate).
    std::vector<float> values;
    std::vector<group_extent> groups;
    std::vector<std::int64_t> times;  // ms since 1970 UTC, per row in time order, given keep_times
    std::vector<std::vector<double>> extra;  // per layout::extra found, per row in time order
    std::size_t rows = 0;
    std::size_t last_line = 0;  // of the last row; blank lines after it are dropped
    std::size_t gap_rows = 0;   // skipped (skip only)
    std::size_t gap_cells = 0;  // price cells that are gaps, whatever the policy
    std::size_t first_gap_line = 0;
    bool decimal_comma = false;
    bool intraday = false;  // a date with a time of day
    // Where each row starts in the input, from the first reversed group on,
    // and where the last ends (such rows are written from there).
    std::vector<std::uint64_t> row_starts;  // of rows offsets_from, offsets_from + 1, ...
    std::size_t offsets_from = 0;
    std::uint64_t rows_end = 0;
    bool any_reversed() const;
    std::string warning_kind;  // "tickers", or empty
    std::string warning;       // the message, without the tool's name
};

// Checks every row from the start and collects the values.
bool read_series(line_source& lines, const layout& form, const settings& s, price_series& out, error& e);

// The data rows again, for writing, in time order: each row's text and
// whether it is a gap or starts a new group. next() is false at the end,
// or with e set when the source no longer matches.
class row_cursor {
public:
    row_cursor(line_source& lines, const layout& form, const settings& s, const price_series& read);
    struct row {
        std::string_view text;
        bool gap;
        bool new_group;
    };
    bool next(row& r, error& e);

private:
    bool next_in_file_order(std::string_view& line, error& e);
    bool next_by_offsets(std::string_view& line, error& e);
    line_source& lines_;
    const layout& form_;
    const settings& settings_;
    const price_series& read_;
    std::size_t line_number_ = 0;
    std::vector<std::string_view> fields_;
    std::string scratch_;
    std::string group_;
    bool started_ = false;
    bool rewound_ = false;
    // Offsets path: the group and the step within it, and a block of rows.
    std::size_t group_index_ = 0, step_ = 0, emitted_ = 0;
    bool offsets_started_ = false;
    std::size_t block_first_ = 0, block_end_ = 0;  // rows [first, end) in block_
    std::string block_;
};

// A column of date cells outside a file (Python's order=): the form of the
// first decides, as in a file's date column; a column named as a time may
// hold Unix seconds or milliseconds. On a refusal, bad is the cell's index
// and e's message names the cell without a source or line.
bool read_dates(const std::vector<std::string_view>& cells, std::string_view name, const settings& s,
                std::vector<std::int64_t>& out, std::size_t& bad, error& e);

std::string describe_column(const layout& form, std::size_t c);

// Milliseconds since 1970 UTC as 2024-01-02T09:30:00.000Z.
std::string iso_time(std::int64_t ms);

#if defined(__cpp_exceptions)
// For builds with exceptions: the error thrown.
struct input_error : std::runtime_error {
    explicit input_error(const error& e) : std::runtime_error(e.message), kind(e.kind), line(e.line) {}
    std::string kind;
    std::size_t line;
};

inline void check(bool ok, const error& e) {
    if (!ok) throw input_error(e);
}

inline layout find_layout(line_source& lines, const settings& s) {
    layout form;
    error e;
    check(find_layout(lines, s, form, e), e);
    return form;
}

inline price_series read_series(line_source& lines, const layout& form, const settings& s) {
    price_series out;
    error e;
    check(read_series(lines, form, s, out, e), e);
    return out;
}
#endif

}  // namespace zarn::csv
