// zarn: the two indicators over a column of a CSV file or over one number
// per line, written as CSV to standard output. All input is read and checked
// before anything is written, so a bad file gives a message and no output.
#include <zarn.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "csv.h"

namespace zarn::tool {
namespace {

// The command line as typed, with the defaults for what is not given. add_options binds each
// member to an option, reader_settings turns those about reading into csv::settings, and compute
// and write_output use the rest directly.
struct options {
    std::string indicator = "both";
    int length = 3;
    int smooth = 3;
    std::string column;
    // Words from a fixed list are checked while parsing, so later code compares with some of them
    // and takes the remaining one as the else case.
    std::string empty = "blank";
    std::string seed = "value";
    std::string gaps = "skip";
    std::string delimiter;
    bool decimal_comma = false;
    bool decimal_point = false;
    bool day_first = false;
    std::string date_format;
    // Sizes stay text until parse_size reads them, so that messages can quote them as typed.
    std::string max_input = "1G";
    std::string max_line = "1M";
    std::string comment = "#";
    std::string group_by;
    std::string date;
    bool header = false;
    bool no_header = false;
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

// A usage error found after parsing: exit status 2, like CLI11's own.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches fclose.
struct closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, closer>;

// True for "zarn < prices.csv", which can be read in place. A regular file already partly consumed
// is not at 0: file_lines would seek back to its start and read too much, so run copies the
// remainder instead.
bool seekable_at_start(std::FILE* f) {
    struct stat st {};
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && std::ftell(f) == 0;
}

// Ends in main's handler for input errors, with exit status 1; usage_error is for wrong options
// and gives 2. The kind is not printed.
[[noreturn]] void refuse(const std::string& kind, const std::string& message) {
    csv::error e;
    e.kind = kind;
    e.message = message;
    throw csv::input_error(e);
}

// A size such as 1048576, 64K, 1M or 4G (powers of 1024).
std::uint64_t parse_size(const std::string& text, const char* option) {
    // For "64K" the loop stops at i = 2 with value 64, the suffix sets unit to 1024, and the
    // result is 65536.
    std::uint64_t value = 0, unit = 1;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the multiplication: a value that passes can take any further digit without
        // wrapping.
        if (value > (UINT64_MAX - 9) / 10) throw usage_error(std::string(option) + ": " + in_quotes(text) + " is too large");
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    const std::string suffix = text.substr(i);
    // An unknown suffix sets i to 0, the same state as text without a leading digit, so one test
    // below refuses both "12X" and "K".
    if (suffix == "K" || suffix == "k") unit = std::uint64_t(1) << 10;
    else if (suffix == "M" || suffix == "m") unit = std::uint64_t(1) << 20;
    else if (suffix == "G" || suffix == "g") unit = std::uint64_t(1) << 30;
    else if (suffix == "T" || suffix == "t") unit = std::uint64_t(1) << 40;
    else if (!suffix.empty()) i = 0;
    // The division keeps the product from wrapping. A size of 0 is refused too.
    if (i == 0 || value == 0 || value > UINT64_MAX / unit)
        throw usage_error(std::string(option) + ": " + in_quotes(text) +
                          " is not a size (a whole number of bytes, or with K, M, G or T)");
    return value * unit;
}

// A pipe cannot be read twice: it goes to an unnamed temporary file first,
// which the system removes when it is closed; at most max bytes of it, and
// its first block checked before more is copied, so that binary input or
// an endless stream fills neither the disk nor the memory.
file_ptr spool(std::FILE* in, const std::string& name, std::uint64_t max, const std::string& max_text) {
    // Owned from the start, so the temporary file is closed, and with that removed, on every throw
    // below.
    file_ptr copy(std::tmpfile());
    if (!copy) refuse("read", std::string("cannot create a temporary file: ") + std::strerror(errno));
    std::vector<char> buffer(csv::head_size);
    std::size_t got = 0;
    std::uint64_t total = 0;
    bool first = true;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        if (first) {
            // The first block whole, as a file's head is read.
            while (got < buffer.size()) {
                const std::size_t more = std::fread(buffer.data() + got, 1, buffer.size() - got, in);
                if (more == 0) break;
                got += more;
            }
            csv::error e;
            if (!csv::check_start(std::string_view(buffer.data(), got), name, e)) throw csv::input_error(e);
            first = false;
        }
        // Counted before the write, so the copy never holds more than max bytes. Input of exactly
        // max bytes is still accepted.
        total += got;
        if (total > max)
            refuse("too-large", name + ": more than " + max_text +
                                    " bytes, which is the most copied from a pipe or a device before reading it: "
                                    "--max-input sets another bound (or read from a file)");
        if (std::fwrite(buffer.data(), 1, got, copy.get()) != got)
            refuse("read", "cannot copy " + name + " to a temporary file: " + std::strerror(errno));
    }
    // fread returns 0 both at the end and on an error; without this test a broken read would pass
    // for a short but complete input.
    if (std::ferror(in)) refuse("read", "cannot read " + name + ": " + std::strerror(errno));
    // Some bytes may still sit in the stream's buffer, so a full disk can show only here. The
    // stream is left at its end, and the file_lines made from it rewinds before reading.
    if (std::fflush(copy.get()) != 0)
        refuse("read", "cannot copy " + name + " to a temporary file: " + std::strerror(errno));
    return copy;
}

// Shortest text that reads back to the same bits.
void append_float(std::string& out, float v, bool decimal_comma) {
    // to_chars may add a sign or other marks to a NaN, so the word is written by hand.
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    // The shortest form of a float needs far fewer than 64 characters, so ec is not tested.
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    // to_chars writes a point whatever the locale, so 1234.5 becomes 1234,5 here. The number holds
    // no other point.
    if (decimal_comma) std::replace(buffer, ptr, '.', ',');
    out.append(buffer, ptr);
}

// Output collects in the stream's buffer, so a put that succeeds may not have reached the disk
// yet. finish must come last, or a late failure goes unreported.
class writer {
public:
    explicit writer(std::FILE* out) : out_(out) {}
    void put(const std::string& s) {
        if (std::fwrite(s.data(), 1, s.size(), out_) != s.size()) fail();
    }
    void finish() {
        if (std::fflush(out_) != 0) fail();
    }

private:
    [[noreturn]] static void fail() {
        refuse("write", std::string("cannot write standard output: ") + std::strerror(errno));
    }
    std::FILE* out_;
};

// The bars of all groups lie back to back, in the order of read.groups. A vector stays empty when
// its indicator was not asked for.
struct results {
    std::vector<float> vel, acc;
};

// Each group on its own, as a series of its taken bars.
results compute(csv::price_series& read, const options& opt) {
    // The velocity must come first, because the acceleration overwrites the prices. When
    // acceleration is computed, read.values is moved away at the end, and later code may use only
    // the other members of read, such as the group sizes.
    results r;
    // Hands each group's first index and its number of bars to call: groups of 5 and 3 bars give
    // (0, 5) and (5, 3). The indicators thus restart with each group.
    const auto each_group = [&](auto&& call) {
        std::size_t start = 0;
        for (const auto& g : read.groups) {
            call(start, static_cast<int>(g.values));
            start += g.values;
        }
    };
    if (opt.indicator != "acc") {
        r.vel.resize(read.values.size());
        each_group([&](std::size_t start, int n) {
            Zarn_Avg_Vel(read.values.data() + start, opt.length, opt.smooth, n, r.vel.data() + start);
        });
    }
    if (opt.indicator != "vel") {
        // In place: the prices are not needed after this.
        each_group([&](std::size_t start, int n) {
            float* x = read.values.data() + start;
            Zarn_Avg_Acc(x, opt.length, opt.smooth, n, x);
        });
        r.acc = std::move(read.values);
    }
    return r;
}

// Goes through the rows a second time and appends the indicator cells to each row's own text. The
// results were sized from the first pass, so both passes must see the same rows; a check in the
// loop stops when they do not match.
void write_output(csv::line_source& lines, const csv::layout& form, const csv::settings& settings,
                  const csv::price_series& read, const results& r, const options& opt) {
    const std::string& line_end = form.line_end;
    // A string and not a char, because a char plus a literal such as "avg_vel" would be pointer
    // arithmetic.
    const std::string delimiter(1, form.delimiter);
    const bool decimal_comma = read.decimal_comma;
    // Text of a cell without a value; it stays empty for the choice "blank".
    std::string empty;
    if (opt.empty == "nan") empty = "nan";
    if (opt.empty == "marker") append_float(empty, Empty_Value, decimal_comma);
    // Bars of a group before these indices have no value yet and get the empty text.
    const std::size_t first_vel = first_vel_index(opt.length);
    const std::size_t first_acc = first_acc_index(opt.length);
    const bool seed_empty = opt.seed == "empty";

    writer out(stdout);
    // The comment and blank lines above the first row, and a byte order
    // mark, as they came.
    std::string line;
    // When there are leading lines, the mark comes in as the first bytes of the first of them, so
    // adding it here as well would write it twice.
    if (form.byte_order_mark && form.leading_lines == 0) line = "\xEF\xBB\xBF";
    if (form.leading_lines > 0) {
        if (!lines.rewind()) throw csv::input_error(*lines.failure());
        std::string_view text;
        for (std::size_t n = 0; n < form.leading_lines && lines.next(text); ++n) {
            // Lines are split at the newline, so one that ended in CRLF still carries its CR. It
            // is dropped because line_end is added next.
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            line.append(text);
            line += line_end;
        }
    }
    line += form.header_text;
    if (opt.indicator != "acc") line += delimiter + "avg_vel";
    if (opt.indicator != "vel") line += delimiter + "avg_acc";
    out.put(line + line_end);

    csv::row_cursor rows(lines, form, settings, read);
    csv::row_cursor::row row;
    // group is the index in read.groups, base the position of its first bar in the result vectors,
    // and k the bar within the group, counting only rows that are not gaps.
    std::size_t group = 0, base = 0, k = 0;
    bool started = false;
    // The vector is indexed only when has_value is true, so a gap row reads nothing from it.
    const auto cell = [&](const std::vector<float>& values, bool has_value) {
        line += delimiter;
        if (has_value) append_float(line, values[base + k], decimal_comma);
        else line += empty;
    };
    csv::error e;
    while (rows.next(row, e)) {
        // With groups of 5 and 3 bars, the first row of the second group moves base from 0 to 5,
        // group from 0 to 1 and k back to 0. The started flag keeps a first row that also counts
        // as a new group from skipping group 0.
        if (row.new_group) {
            if (started) {
                base += read.groups[group].values;
                ++group;
            }
            k = 0;
        }
        started = true;
        // A file that grew or changed since the first pass could otherwise index past the results.
        // Gap rows use no bar, so they are not tested.
        if (!row.gap && (group >= read.groups.size() || k >= read.groups[group].values))
            refuse("read", lines.name() + " changed while it was read");
        line.assign(row.text);
        // With --seed empty only the group's first velocity is blanked; the bars after it are
        // written as usual.
        if (opt.indicator != "acc")
            cell(r.vel, !row.gap && k >= first_vel && !(seed_empty && k == first_vel));
        if (opt.indicator != "vel") cell(r.acc, !row.gap && k >= first_acc);
        line += line_end;
        out.put(line);
        // Moved on after both cells, since they belong to the same bar. A gap leaves k alone:
        // price, gap, price are bar 0, no bar and bar 1.
        if (!row.gap) ++k;
    }
    // next returns false at the end as well as on a failure; only a failure sets the kind.
    if (!e.kind.empty()) throw csv::input_error(e);
    out.finish();
}

// Called first in run, so a wrong option handled here is reported before any input is opened.
// Names of columns are passed on as typed, because only the file can tell whether they exist.
csv::settings reader_settings(const options& opt) {
    csv::settings s;
    if (!opt.delimiter.empty()) {
        // "\\t" is a backslash and a t, which is what arrives when the shell is given '\t' in
        // quotes.
        if (opt.delimiter == "tab" || opt.delimiter == "\\t") s.delimiter = '\t';
        else if (opt.delimiter.size() == 1 && opt.delimiter != "\"") s.delimiter = opt.delimiter[0];
        else throw usage_error("--delimiter: " + in_quotes(opt.delimiter) + " is not one character or tab");
    }
    s.decimal = opt.decimal_comma ? csv::decimal_mark::comma
                : opt.decimal_point ? csv::decimal_mark::point
                                    : csv::decimal_mark::detect;
    // Catches only a comma that was given explicitly. Without --delimiter nothing is refused here.
    if (opt.decimal_comma && s.delimiter == ',')
        throw usage_error("--decimal-comma needs another delimiter than ',' (';' or tab)");
    s.day_first = opt.day_first;
    s.date_format = opt.date_format;
    if (!s.date_format.empty()) {
        // The answer is the reason for refusing the format, or empty when it is accepted.
        const std::string why = csv::check_date_format(s.date_format);
        if (!why.empty()) throw usage_error("--date-format: " + in_quotes(s.date_format) + ": " + why);
    }
    const std::uint64_t max_line = parse_size(opt.max_line, "--max-line");
    // file_lines compares lengths with the bound plus one, which would wrap to 0 at SIZE_MAX; half
    // of that leaves room. Where size_t has 32 bits, the minimum also keeps a bound such as 4G
    // from being cut to 0 by the cast.
    s.max_line = static_cast<std::size_t>(std::min<std::uint64_t>(max_line, SIZE_MAX / 2));
    // The size counts bytes, so a character that takes several in UTF-8 is refused. Empty text
    // turns comments off through '\0'.
    if (opt.comment.size() > 1)
        throw usage_error("--comment: " + in_quotes(opt.comment) + " is not one character");
    s.comment = opt.comment.empty() ? '\0' : opt.comment[0];
    s.column = opt.column;
    s.date = opt.date;
    s.header = opt.header ? csv::header_choice::yes : opt.no_header ? csv::header_choice::no : csv::header_choice::detect;
    s.group_by = opt.group_by;
    s.gap_policy = opt.gaps == "propagate" ? csv::gaps::propagate
                   : opt.gaps == "error"   ? csv::gaps::error
                                           : csv::gaps::skip;
    return s;
}

// Reads the input twice (the layout first, the rows to check and collect,
// then again to write them), so memory holds the prices and results only.
void run(const options& opt) {
    const csv::settings settings = reader_settings(opt);
    // Declared before lines, so it is destroyed after it: file_lines holds only the bare pointer
    // and must not outlive the open file.
    file_ptr owned;
    std::unique_ptr<csv::line_source> lines;
    if (opt.sample) {
        lines = std::make_unique<csv::text_lines>(sample_csv, "the sample");
    } else {
        const bool from_stdin = opt.file == "-";
        const std::string name = from_stdin ? "standard input" : opt.file;
        // Standard input is used without being owned, so nothing here closes it.
        std::FILE* in = stdin;
        if (!from_stdin) {
            owned.reset(std::fopen(opt.file.c_str(), "rb"));
            if (!owned) refuse("read", "cannot open " + name + ": " + std::strerror(errno));
            in = owned.get();
        }
        if (!seekable_at_start(in)) {
            // spool finishes reading before the assignment closes the file that owned held, so in
            // stays valid throughout the copy. --max-input is parsed only on this path.
            owned = spool(in, name, parse_size(opt.max_input, "--max-input"), opt.max_input);
            in = owned.get();
        }
        // Blocks of 65536 bytes. The line bound is the one in settings, so the line source and the
        // reader work with the same limit.
        lines = std::make_unique<csv::file_lines>(in, name, std::size_t(1) << 16, settings.max_line);
    }
    const csv::layout form = csv::find_layout(*lines, settings);
    csv::price_series read = csv::read_series(*lines, form, settings);
    const results r = compute(read, opt);
    write_output(*lines, form, settings, read, r, opt);
    // Notes go to standard error and only after the rows were written, so standard output holds
    // nothing but CSV and a failed run prints no notes.
    if (!form.note.empty()) std::fprintf(stderr, "zarn: %s: %s\n", lines->name().c_str(), form.note.c_str());
    if (read.any_reversed())
        std::fprintf(stderr, "zarn: %s: the dates run newest first; the rows are written oldest first\n",
                     lines->name().c_str());
    if (!read.warning.empty()) std::fprintf(stderr, "zarn: warning: %s\n", read.warning.c_str());
    // One gap gives "1 gap row skipped ... its indicator cells", and two give "2 gap rows skipped
    // ... their indicator cells".
    if (read.gap_rows > 0)
        std::fprintf(stderr, "zarn: %zu gap row%s skipped (the first at line %zu); %s indicator cells are empty\n",
                     read.gap_rows, read.gap_rows == 1 ? "" : "s", read.first_gap_line,
                     read.gap_rows == 1 ? "its" : "their");
}

// Checked before the range, so that "2.5" or "ten" is not called out of range.
const CLI::Validator whole_number(
    [](std::string& text) -> std::string {
        // One leading sign is let through, so "-5" passes here and is left to the range check. A
        // lone "-" leaves no digits and fails. CLI11 takes an empty string as success and any
        // other as the error message.
        std::string_view digits = text;
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        const bool ok = !digits.empty() &&
                        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        return ok ? std::string() : in_quotes(text) + " is not a whole number";
    },
    "");

// Each option is bound by reference to a member of opt, so opt must live until parsing is done,
// and a member whose option is missing keeps its initial value.
void add_options(CLI::App& app, options& opt) {
    app.set_version_flag("--version", "zarn " ZARN_VERSION, "Print the version and exit.");
    app.description(
        "Average velocity and average acceleration of a price series.\n"
        "Reads a CSV file, or one number per line, from FILE or standard input, and\n"
        "writes CSV to standard output: the input's rows unchanged (same delimiter\n"
        "and line ends), then avg_vel and/or avg_acc. Rows whose dates run newest\n"
        "first are written oldest first. Comment lines (#) at the top are kept.\n"
        "A gap is a price cell that is empty, -, NA, N/A, #N/A, null or NaN (any\n"
        "case). The rules: docs/csv-rules.md in the sources.");
    app.add_option("--indicator", opt.indicator,
                   "Which indicators to add: vel, acc or both.\n"
                   "Example: --indicator vel")
        ->check(CLI::IsMember({"vel", "acc", "both"}))
        ->option_text("vel|acc|both (default both)");
    app.add_option("--length", opt.length,
                   "Look-back of the mean slope: a whole number of bars,\n"
                   "1 ... 1073741823 (2^30 - 1). Example: --length 14")
        ->check(whole_number)
        ->check(CLI::Range(1, max_length))
        ->option_text("N (default 3)");
    app.add_option("--smooth", opt.smooth,
                   "Length of the exponential smoothing of the velocity: a whole\n"
                   "number of bars, 1 ... 2147483647 (2^31 - 1); 1 = none; factor\n"
                   "2 / (N + 1). Example: --smooth 5")
        ->check(whole_number)
        ->check(CLI::Range(1, INT_MAX))
        ->option_text("N (default 3)");
    // Not checked here: a name or index means something only once the file's header and fields are
    // known.
    app.add_option("--column", opt.column,
                   "Column holding the prices, by header name (any case when no\n"
                   "exact match) or 1-based index; default: the column named close\n"
                   "(any case, also <CLOSE>), else adj close or adjclose, else the only\n"
                   "column of numbers. Example: --column adjclose, or --column 5")
        ->option_text("NAME|INDEX");
    app.add_option("--empty", opt.empty,
                   "How a bar without a value is written: blank (an empty cell),\n"
                   "nan, or marker (3.4e+38, the library's Empty_Value).\n"
                   "Example: --empty nan")
        ->check(CLI::IsMember({"blank", "nan", "marker"}))
        ->option_text("blank|nan|marker (default blank)");
    app.add_option("--seed", opt.seed,
                   "Bar Length of avg_vel holds the unscaled seed of the smoothing;\n"
                   "empty writes it as a bar without a value. Example: --seed empty")
        ->check(CLI::IsMember({"value", "empty"}))
        ->option_text("value|empty (default value)");
    app.add_option("--gaps", opt.gaps,
                   "Rows whose price is a gap: skip computes over the other rows and\n"
                   "writes the gap rows with empty indicator cells (standard error\n"
                   "says how many); propagate feeds them on as NaN; error stops at\n"
                   "the first. Example: --gaps error")
        ->check(CLI::IsMember({"skip", "propagate", "error"}))
        ->option_text("skip|propagate|error (default skip)");
    app.add_option("--delimiter", opt.delimiter,
                   "Field delimiter; default: the one of comma, semicolon, tab and |\n"
                   "that the first line holds most often (on a tie: tab, ;, |, comma).\n"
                   "Example: --delimiter ';', --delimiter tab")
        ->option_text("CHAR|tab");
    // The pointer is kept so that --decimal-point can exclude this flag. CLI11 applies an
    // exclusion in both directions, so one call is enough; --header and --no-header are tied the
    // same way.
    auto* comma = app.add_flag("--decimal-comma", opt.decimal_comma,
                               "Numbers use a decimal comma (1234,56), with ';' or tab between\n"
                               "fields; the indicators are written the same way. Without it (or\n"
                               "--decimal-point) the first price that reads one way only decides\n"
                               "(1234,5 or 1.234,5: comma; 1,234.5: point); a file where none\n"
                               "does and one reads both ways (151,401) is refused.");
    app.add_flag("--decimal-point", opt.decimal_point,
                 "Numbers use a decimal point, commas between thousands.")
        ->excludes(comma);
    auto* header = app.add_flag("--header", opt.header,
                                "The first line is a header, whatever it holds; default: a header\n"
                                "when a field of it is text over a number or a date below.");
    app.add_flag("--no-header", opt.no_header, "The first line is a row of data.")->excludes(header);
    app.add_option("--date", opt.date,
                   "Column of dates (name or index), or none; default: the column named\n"
                   "date, time, datetime or timestamp, else the first holding dates\n"
                   "(YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM], YYYY/MM/DD, YYYY.MM.DD,\n"
                   "MM/DD/YYYY, DD.MM.YYYY, YYYYMMDD, Jan 2 2024, 2-Jan-2024,\n"
                   "2024-Jan-02; Unix seconds or milliseconds in a column named time\n"
                   "or timestamp; all in UTC). A time-of-day column beside it (time,\n"
                   "<TIME>, HH:MM[:SS] or HHMMSS) is joined to it. Dates must rise, or\n"
                   "fall (the rows are then put in time order). Example: --date none")
        ->option_text("NAME|INDEX|none");
    app.add_flag("--day-first", opt.day_first,
                 "Slash and dash dates are day first: DD/MM/YYYY, DD-MM-YYYY.");
    app.add_option("--date-format", opt.date_format,
                   "The form of the dates in strftime codes: %Y %y %m %d %e %b (a month\n"
                   "name) %H %I %M %S %f %p %z %a %s %T %F %%; a blank matches any.\n"
                   "Example: --date-format '%d/%m/%Y %H:%M'")
        ->option_text("FORMAT");
    // Both sizes are taken as plain text. A malformed one is refused later by parse_size, which
    // gives the same exit status as an error found by CLI11.
    app.add_option("--max-input", opt.max_input,
                   "Most bytes copied from a pipe or device before reading it (a\n"
                   "file is read in place). Example: --max-input 8G")
        ->option_text("SIZE (default 1G)");
    app.add_option("--max-line", opt.max_line,
                   "Longest line read, in bytes; a longer one is refused as soon as\n"
                   "it is seen. Example: --max-line 4M")
        ->option_text("SIZE (default 1M)");
    app.add_option("--comment", opt.comment,
                   "Lines starting with CHAR before the first row are skipped (and\n"
                   "written back above the header); '' skips none. Example: --comment ';'")
        ->option_text("CHAR (default #)");
    app.add_option("--group-by", opt.group_by,
                   "Column (name or index) naming the series of each row, such as a\n"
                   "ticker: the indicators restart at each new value; the rows of one\n"
                   "value must be together. Example: --group-by ticker")
        ->option_text("NAME|INDEX");
    // A name without dashes makes this a positional argument. Its pointer is kept for --sample,
    // which cannot be combined with a file.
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
        "  zarn --group-by ticker --column close --gaps error prices.csv\n"
        "  zarn --decimal-comma --delimiter ';' kurse.csv\n"
        "  zarn --length 14 --smooth 5 prices.csv > with_indicators.csv\n"
        "  printf '1\\n2\\n4\\n8\\n' | zarn --length 1 --indicator vel --empty nan\n");
}

// --help and --version to a full disk or a closed pipe fail, as any output does.
int exit_after_printing(int status) {
    // CLI11 prints to std::cout, whose text may pass through stdout's buffer, so the two are
    // flushed in this order. ferror also catches a write that failed earlier.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // errno can still be 0 when a stream merely reports a failed state, so a general text
        // stands in.
        std::fprintf(stderr, "zarn: cannot write standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    return status;
}

}  // namespace
}  // namespace zarn::tool

// Exit status 0 means success, 1 a failure with the input, the output or memory, and 2 a wrong
// command line.
int main(int argc, char** argv) {
    using namespace zarn::tool;
    CLI::App app("zarn", "zarn");
    options opt;
    add_options(app, opt);
    try {
        // In CLI11 the calls for help and version are kinds of ParseError, so their handlers must
        // come first, or --help would be reported as an error with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return exit_after_printing(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return exit_after_printing(app.exit(e));
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "zarn: %s\nRun zarn --help for the options.\n", e.what());
        return 2;
    }
    try {
        // run throws usage_error for option values that CLI11 could not judge, such as a size or a
        // date format, hence the same message and status as for a parse error.
        run(opt);
    } catch (const usage_error& e) {
        std::fprintf(stderr, "zarn: %s\nRun zarn --help for the options.\n", e.what());
        return 2;
    } catch (const zarn::csv::input_error& e) {
        std::fprintf(stderr, "zarn: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zarn: out of memory\n");
        return 1;
    }
    return 0;
}
