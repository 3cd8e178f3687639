// The zarn tool's CSV reader: lines from a file or from memory, cells read as
// binary32 numbers, gaps or dates, and the layout of a price file (delimiter,
// header, price and date columns, groups, decimal mark) found from its first
// lines. The rules it follows are tests/data/csv/README.md.
#pragma once

#include <zarn.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::csv {

// A message for the user, already naming the source, line and column; kind
// is one of the error kinds of the rules (utf16, ragged, order, ...), line
// the line it names (0: none).
struct input_error : std::runtime_error {
    input_error(std::string kind_, const std::string& message, std::size_t line_ = 0)
        : std::runtime_error(message), kind(std::move(kind_)), line(line_) {}
    std::string kind;
    std::size_t line;
};

enum class header_choice { detect, yes, no };

struct settings {
    char delimiter = 0;  // 0: the one of ',' ';' tab '|' found in the first line
    bool decimal_comma = false;  // forced; otherwise found from the first price
    char comment = '#';  // lines starting with it are skipped before the first row
    header_choice header = header_choice::detect;
    std::string column;  // name or 1-based index; empty: the default choice
    std::string date;    // name or 1-based index; empty: found; "none": no dates
    std::string group_by;
    gaps gap_policy = gaps::skip;
    bool keep_times = false;  // fill price_series::times
};

// Lines without their line end, read again from the start after rewind().
// The line end is the file's: LF (a CR before it dropped by the reader), or
// CR alone when the first line end of the input is a lone CR.
class line_source {
public:
    virtual ~line_source() = default;
    virtual bool next(std::string_view& line) = 0;
    virtual void rewind() = 0;
    virtual const std::string& name() const = 0;
    // Offset of the start of the line next() returns next.
    virtual std::uint64_t position() const = 0;
    // The bytes [begin, end); next() then needs a rewind() first.
    virtual void read_range(std::uint64_t begin, std::uint64_t end, std::string& out) = 0;
    bool cr_only() const { return cr_only_; }

protected:
    bool cr_only_ = false;
};

class text_lines final : public line_source {
public:
    text_lines(std::string_view text, std::string name);
    bool next(std::string_view& line) override;
    void rewind() override { at_ = 0; }
    const std::string& name() const override { return name_; }
    std::uint64_t position() const override { return std::min(at_, text_.size()); }
    void read_range(std::uint64_t begin, std::uint64_t end, std::string& out) override;

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string name_;
};

// Over a seekable stream; holds one line and a read buffer, whatever the size.
class file_lines final : public line_source {
public:
    file_lines(std::FILE* file, std::string name, std::size_t buffer_size = std::size_t(1) << 16);
    bool next(std::string_view& line) override;
    void rewind() override;
    const std::string& name() const override { return name_; }
    std::uint64_t position() const override { return position_; }
    void read_range(std::uint64_t begin, std::uint64_t end, std::string& out) override;

private:
    bool fill();
    std::FILE* file_;
    std::string name_;
    std::string line_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t position_ = 0;
    bool done_ = false;
};

enum class cell_kind { number, gap, not_a_number, out_of_range };

bool is_gap(std::string_view cell);

// A number with '.' as the decimal mark and ',' between thousands, or the
// other way round; correctly rounded to binary32.
cell_kind read_cell(std::string_view cell, bool decimal_comma, float& value);

// Splits a line at the delimiter into fields (reusing their storage);
// a quoted field may hold the delimiter, and "" stands for one quote.
// Returns the field count, or throws naming the line and column.
std::size_t split_fields(std::string_view line, char delimiter, std::vector<std::string>& fields,
                         const std::string& source, std::size_t line_number);

// At most 40 characters of a cell, in double quotes, escaped.
std::string quote_cell(std::string_view cell);

enum class date_form { none, iso, us, european, compact };

struct layout {
    char delimiter = ',';
    bool decimal_comma = false;
    std::string line_end = "\n";  // as the input's first line ends
    bool byte_order_mark = false;
    bool header = true;
    std::string header_text;         // as read, or made up for a file without one
    std::vector<std::string> names;  // trimmed; column1 ... without a header
    std::size_t column = 0;
    std::optional<std::size_t> group;
    std::optional<std::size_t> date;
    date_form dates = date_form::none;
    std::size_t date_line = 0;  // of the first date, whose form the others have
    std::optional<std::size_t> ticker;  // a ticker-like column, when not grouped
    std::size_t leading_lines = 0;      // comments and blank lines before the first row
    std::size_t lines_before_rows = 0;  // those and the header
};

// Reads as far as it needs to choose the columns, then rewinds.
layout find_layout(line_source& lines, const settings& s);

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
    std::size_t rows = 0;
    std::size_t last_line = 0;  // of the last row; blank lines after it are dropped
    std::size_t gap_rows = 0;
    std::size_t first_gap_line = 0;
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
price_series read_series(line_source& lines, const layout& form, const settings& s);

// The data rows again, for writing, in time order: each row's text and
// whether it is a gap or starts a new group. Throws if the source no
// longer matches.
class row_cursor {
public:
    row_cursor(line_source& lines, const layout& form, const settings& s, const price_series& read);
    struct row {
        std::string_view text;
        bool gap;
        bool new_group;
    };
    bool next(row& r);

private:
    bool next_in_file_order(std::string_view& line);
    bool next_by_offsets(std::string_view& line);
    line_source& lines_;
    const layout& form_;
    const settings& settings_;
    const price_series& read_;
    std::size_t line_number_ = 0;
    std::vector<std::string> fields_;
    std::string group_;
    bool started_ = false;
    // Offsets path: the group and the step within it, and a block of rows.
    std::size_t group_index_ = 0, step_ = 0, emitted_ = 0;
    bool offsets_started_ = false;
    std::size_t block_first_ = 0, block_end_ = 0;  // rows [first, end) in block_
    std::string block_;
};

std::string describe_column(const layout& form, std::size_t c);

// Milliseconds since 1970 UTC as 2024-01-02T09:30:00.000Z.
std::string iso_time(std::int64_t ms);

}  // namespace zarn::csv
