// The zarn tool's CSV reader: lines from a file or from memory, cells read as
// binary32 numbers or gaps, and the layout of a price file (delimiter,
// header, value column, groups) found from its first lines.
#pragma once

#include <zarn.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::csv {

// A message for the user, already naming the source, line and column.
struct input_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct settings {
    char delimiter = 0;  // 0: the one of ',' ';' tab found in the first line
    bool decimal_comma = false;
    char comment = '#';  // lines starting with it are skipped before the first row
    std::string column;  // name or 1-based index; empty: the default choice
    std::string group_by;
    gaps gap_policy = gaps::skip;
};

// Lines without their '\n', read again from the start after rewind().
class line_source {
public:
    virtual ~line_source() = default;
    virtual bool next(std::string_view& line) = 0;
    virtual void rewind() = 0;
    virtual const std::string& name() const = 0;
};

class text_lines final : public line_source {
public:
    text_lines(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}
    bool next(std::string_view& line) override;
    void rewind() override { at_ = 0; }
    const std::string& name() const override { return name_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string name_;
};

// Over a seekable stream; holds one line and a read buffer, whatever the size.
class file_lines final : public line_source {
public:
    file_lines(std::FILE* file, std::string name, std::size_t buffer_size = std::size_t(1) << 16)
        : file_(file), name_(std::move(name)), buffer_(std::max<std::size_t>(buffer_size, 1)) {}
    bool next(std::string_view& line) override;
    void rewind() override;
    const std::string& name() const override { return name_; }

private:
    bool fill();
    std::FILE* file_;
    std::string name_;
    std::string line_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    bool done_ = false;
};

enum class cell_kind { number, gap, not_a_number, out_of_range };

// A gap is an empty cell, null, NaN (any case) or -. A number is correctly
// rounded to binary32; blanks around it and a leading + are allowed.
cell_kind read_cell(std::string_view cell, bool decimal_comma, float& value);

// Splits a line at the delimiter into fields (reusing their storage);
// a quoted field may hold the delimiter, and "" stands for one quote.
// Returns the field count, or throws naming the line and column.
std::size_t split_fields(std::string_view line, char delimiter, std::vector<std::string>& fields,
                         const std::string& source, std::size_t line_number);

struct layout {
    char delimiter = ',';
    bool crlf = false;  // the first line ends in CR LF
    bool header = true;
    std::string header_text;         // as read, or made up for a file without one
    std::vector<std::string> names;  // trimmed; column1 ... without a header
    std::size_t column = 0;
    std::optional<std::size_t> group;
    std::size_t lines_before_rows = 0;  // comments, blank lines and the header
};

// Reads as far as it needs to choose the value column, then rewinds.
layout find_layout(line_source& lines, const settings& s);

struct group_extent {
    std::size_t values = 0;  // entries of series::values it owns
};

struct series {
    std::vector<float> values;  // taken bars, group after group (gaps left out with skip)
    std::vector<group_extent> groups;
    std::size_t rows = 0;
    std::size_t last_line = 0;  // of the last row; blank lines after it are dropped
    std::size_t gap_rows = 0;
    std::size_t first_gap_line = 0;
};

// Checks every row from the start and collects the values.
series read_series(line_source& lines, const layout& form, const settings& s);

// The data rows again, for writing: each row's text and whether it is a
// gap or starts a new group. Throws if the source no longer matches.
class row_cursor {
public:
    row_cursor(line_source& lines, const layout& form, const settings& s, const series& read);
    struct row {
        std::string_view text;
        bool gap;
        bool new_group;
    };
    bool next(row& r);

private:
    line_source& lines_;
    const layout& form_;
    const settings& settings_;
    const series& read_;
    std::size_t line_number_ = 0;
    std::vector<std::string> fields_;
    std::string group_;
    bool started_ = false;
};

std::string describe_column(const layout& form, std::size_t c);

}  // namespace zarn::csv
