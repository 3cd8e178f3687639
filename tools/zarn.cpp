// zarn: the two indicators over a column of a CSV file or over one number
// per line, written as CSV to standard output. All input is read and checked
// before anything is written, so a bad file gives a message and no output.
#include <zarn.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace zarn::tool {
namespace {

// A message for standard error, already naming where the problem is.
struct input_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct options {
    std::string indicator = "both";
    int length = 3;
    int smooth = 3;
    std::string column;
    std::string empty = "blank";
    bool sample = false;
    std::string file = "-";
};

// A made-up daily close, used by --sample: a rise, a pull-back and a
// recovery, so that both indicators change sign.
constexpr std::string_view sample_csv =
    "day,close\n"
    "1,100.00\n2,100.80\n3,101.90\n4,101.40\n5,102.60\n6,103.90\n7,105.10\n8,104.70\n"
    "9,106.20\n10,107.80\n11,108.40\n12,107.90\n13,106.50\n14,104.80\n15,103.60\n"
    "16,102.90\n17,103.40\n18,102.10\n19,100.90\n20,101.60\n21,102.80\n22,104.30\n"
    "23,105.00\n24,106.70\n25,108.10\n26,107.60\n27,109.20\n28,110.50\n29,111.30\n"
    "30,110.80\n";

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

class source {
public:
    source(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}

    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }

    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        throw input_error(name_ + ", line " + std::to_string(line) + ": " + what);
    }

private:
    std::string name_;
    std::string text_;
};

source read_source(const std::string& file) {
    const bool from_stdin = file == "-";
    const std::string name = from_stdin ? "standard input" : file;
    std::FILE* f = from_stdin ? stdin : std::fopen(file.c_str(), "rb");
    if (f == nullptr) throw input_error("cannot open " + name + ": " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    if (!from_stdin) std::fclose(f);
    if (failed) throw input_error("cannot read " + name + ": " + std::strerror(error));
    return source(name, std::move(text));
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The lines of the text without their line ends (\n or \r\n), without a
// leading UTF-8 byte order mark and without blank lines at the end.
std::vector<std::string_view> split_lines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
    return lines;
}

// Comma-separated fields; a field in double quotes may hold commas, and ""
// inside it stands for one quote.
std::vector<std::string> split_fields(const source& src, std::size_t line_number,
                                      std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (true) {
        std::string field;
        const std::size_t start = i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    src.fail(line_number, "column " + std::to_string(fields.size() + 1) +
                                              ": quoted field without its closing quote");
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    field += line[i];
                }
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < line.size() && line[i] != ',')
                src.fail(line_number, "column " + std::to_string(fields.size() + 1) +
                                          ": text after the closing quote");
        } else {
            const std::size_t end = std::min(line.find(',', start), line.size());
            field = std::string(line.substr(start, end - start));
            i = end;
        }
        fields.push_back(field);
        if (i >= line.size()) return fields;
        ++i;  // the comma
    }
}

enum class parse_status { ok, empty, not_a_number, out_of_range };

// Correctly rounded to binary32; surrounding blanks and a leading + allowed.
parse_status parse_float(std::string_view cell, float& value) {
    cell = trim(cell);
    if (cell.empty()) return parse_status::empty;
    std::string_view digits = cell;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-') return parse_status::not_a_number;
    }
    const char* last = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), last, value);
    if (ptr != last) return parse_status::not_a_number;
    if (ec == std::errc::result_out_of_range) {
        // Below half the smallest subnormal the value rounds to a signed
        // zero; only a magnitude beyond the largest float is an error.
        const double magnitude = std::fabs(std::strtod(std::string(digits).c_str(), nullptr));
        if (magnitude < 1.0) {
            value = digits.front() == '-' ? -0.0f : 0.0f;
            return parse_status::ok;
        }
        return parse_status::out_of_range;
    }
    return ec == std::errc() ? parse_status::ok : parse_status::not_a_number;
}

bool is_number(std::string_view cell) {
    float ignored = 0.0f;
    return parse_float(cell, ignored) == parse_status::ok;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string join_names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + in_quotes(n);
    return out;
}

struct series_table {
    std::string header;               // the header line as read, or "value"
    std::vector<std::string_view> rows;  // data lines as read
    std::vector<float> values;        // the chosen column
};

// Which field holds the values: --column as a 1-based index or a name,
// else a column named close, else the last one.
std::size_t choose_column(const source& src, const std::vector<std::string>& names,
                          const std::string& wanted) {
    if (wanted.empty()) {
        for (std::size_t c = 0; c < names.size(); ++c)
            if (equal_ignoring_case(trim(names[c]), "close")) return c;
        return names.size() - 1;
    }
    if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::size_t index = 0;
        const auto [ptr, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
        if (ec != std::errc() || index == 0 || index > names.size())
            src.fail(1, "no column " + wanted + ": the input has " + std::to_string(names.size()) +
                            (names.size() == 1 ? " column" : " columns") +
                            " (--column takes 1 ... " + std::to_string(names.size()) + " or a name)");
        return index - 1;
    }
    for (std::size_t c = 0; c < names.size(); ++c)
        if (trim(names[c]) == wanted) return c;
    src.fail(1, "no column named " + in_quotes(wanted) + "; the header has " + join_names(names));
}

series_table read_table(const source& src, const std::string& column) {
    const std::vector<std::string_view> lines = split_lines(src.text());
    if (lines.empty()) throw input_error(src.name() + ": no input: it is empty");

    series_table table;
    std::vector<std::string> names = split_fields(src, 1, lines[0]);
    const bool numbers_only = names.size() == 1 && is_number(names[0]);
    std::size_t first_row = 1;
    if (numbers_only) {
        // One number per line, no header.
        names = {"value"};
        table.header = "value";
        first_row = 0;
        if (!column.empty() && column != "1")
            src.fail(1, "no column " + in_quotes(column) +
                            ": the input is one number per line without a header (--column 1)");
    } else {
        if (std::all_of(names.begin(), names.end(), [](const std::string& n) { return is_number(n); }))
            src.fail(1, "the first line holds numbers only; a CSV needs a header row naming its columns");
        table.header = std::string(lines[0]);
    }
    const std::size_t c = numbers_only ? 0 : choose_column(src, names, column);
    const std::string where_column =
        "column " + std::to_string(c + 1) + (numbers_only ? "" : " (" + in_quotes(trim(names[c])) + ")");

    if (lines.size() - first_row > static_cast<std::size_t>(INT_MAX))
        throw input_error(src.name() + ": more rows than the indicators take (2^31 - 1)");
    for (std::size_t l = first_row; l < lines.size(); ++l) {
        const std::size_t line_number = l + 1;
        const std::vector<std::string> fields = split_fields(src, line_number, lines[l]);
        if (fields.size() != names.size()) {
            if (numbers_only)
                src.fail(line_number, std::to_string(fields.size()) +
                                          " fields; expected one number per line");
            src.fail(line_number, std::to_string(fields.size()) +
                                      (fields.size() == 1 ? " field" : " fields") + " where the header has " +
                                      std::to_string(names.size()));
        }
        float value = 0.0f;
        switch (parse_float(fields[c], value)) {
            case parse_status::ok: break;
            case parse_status::empty: src.fail(line_number, where_column + ": empty cell");
            case parse_status::not_a_number:
                src.fail(line_number, where_column + ": " + in_quotes(trim(fields[c])) + " is not a number");
            case parse_status::out_of_range:
                src.fail(line_number, where_column + ": " + in_quotes(trim(fields[c])) +
                                          " is beyond the float range");
        }
        table.rows.push_back(lines[l]);
        table.values.push_back(value);
    }
    return table;
}

// Shortest text that reads back to the same bits.
void append_float(std::string& out, float v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, ptr);
}

struct indicator_column {
    std::string name;
    std::vector<float> values;
    std::size_t first;  // bars before it have no value
};

std::string render(const series_table& table, const std::vector<indicator_column>& columns,
                   const std::string& empty) {
    std::string out = table.header;
    for (const auto& col : columns) out += "," + col.name;
    out += '\n';
    for (std::size_t j = 0; j < table.rows.size(); ++j) {
        out += table.rows[j];
        for (const auto& col : columns) {
            out += ',';
            if (j >= col.first)
                append_float(out, col.values[j]);
            else if (empty == "nan")
                out += "nan";
            else if (empty == "marker")
                append_float(out, Empty_Value);
        }
        out += '\n';
    }
    return out;
}

std::string run(const options& opt) {
    const source src = opt.sample ? source("the sample", std::string(sample_csv)) : read_source(opt.file);
    const series_table table = read_table(src, opt.column);
    std::vector<indicator_column> columns;
    if (opt.indicator != "acc")
        columns.push_back({"avg_vel", avg_vel(table.values, opt.length, opt.smooth),
                           first_vel_index(opt.length)});
    if (opt.indicator != "vel")
        columns.push_back({"avg_acc", avg_acc(table.values, opt.length, opt.smooth),
                           first_acc_index(opt.length)});
    return render(table, columns, opt.empty);
}

// Checked before the range, so that "2.5" or "ten" is not called out of range.
const CLI::Validator whole_number(
    [](std::string& text) -> std::string {
        std::string_view digits = text;
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        const bool ok = !digits.empty() &&
                        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        return ok ? std::string() : in_quotes(text) + " is not a whole number";
    },
    "");

void add_options(CLI::App& app, options& opt) {
    app.description(
        "Average velocity and average acceleration of a price series.\n"
        "Reads a CSV file with a header row, or one number per line, from FILE or\n"
        "standard input, and writes CSV to standard output: the input's columns\n"
        "unchanged, then avg_vel and/or avg_acc.");
    app.add_option("--indicator", opt.indicator,
                   "Which indicators to add: vel, acc or both.\n"
                   "Example: --indicator vel")
        ->check(CLI::IsMember({"vel", "acc", "both"}))
        ->option_text("vel|acc|both (default both)");
    app.add_option("--length", opt.length,
                   "Look-back of the mean slope, in bars (1 ... 1073741823).\n"
                   "Example: --length 14")
        ->check(whole_number)
        ->check(CLI::Range(1, max_length))
        ->option_text("N (default 3)");
    app.add_option("--smooth", opt.smooth,
                   "Length of the exponential smoothing of the velocity, in bars\n"
                   "(1 = none; factor 2 / (N + 1)). Example: --smooth 5")
        ->check(whole_number)
        ->check(CLI::Range(1, INT_MAX))
        ->option_text("N (default 3)");
    app.add_option("--column", opt.column,
                   "Column holding the prices, by header name or 1-based index;\n"
                   "default: the column named close, else the last one.\n"
                   "Example: --column adjclose, or --column 5")
        ->option_text("NAME|INDEX");
    app.add_option("--empty", opt.empty,
                   "How a bar without a value is written: blank (an empty cell),\n"
                   "nan, or marker (3.4e+38, the library's Empty_Value).\n"
                   "Example: --empty nan")
        ->check(CLI::IsMember({"blank", "nan", "marker"}))
        ->option_text("blank|nan|marker (default blank)");
    auto* file = app.add_option("FILE", opt.file,
                                "CSV file to read; - or nothing reads standard input.\n"
                                "Example: zarn prices.csv, or: cat prices.csv | zarn -")
                      ->option_text("FILE|-");
    app.add_flag("--sample", opt.sample,
                 "Run on a 30-bar series built into the tool instead of FILE.\n"
                 "Example: zarn --sample --length 5")
        ->excludes(file);
    app.footer(
        "Examples:\n"
        "  zarn --sample\n"
        "  zarn --length 14 --smooth 5 prices.csv > with_indicators.csv\n"
        "  printf '1\\n2\\n4\\n8\\n' | zarn --length 1 --indicator vel --empty nan\n");
}

}  // namespace
}  // namespace zarn::tool

int main(int argc, char** argv) {
    using namespace zarn::tool;
    CLI::App app("zarn", "zarn");
    options opt;
    add_options(app, opt);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "zarn: %s\nRun zarn --help for the options.\n", e.what());
        return 2;
    }
    std::string out;
    try {
        out = run(opt);
    } catch (const input_error& e) {
        std::fprintf(stderr, "zarn: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zarn: out of memory\n");
        return 1;
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zarn: cannot write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
