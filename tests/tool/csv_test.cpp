// The tool's CSV reader in process: the rules table of tests/data/csv (the
// one the other readers pass too), then a table of texts with the layout and
// values each must give, or the message it must fail with.
#include "csv.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zarn::test {
namespace {

// One text with what reading it must give. The defaults describe the commonest outcome, a
// comma-separated file with a header, its values in the second column and one group, so a case
// names only what departs from that. Designated initializers have to follow the order of the
// fields here.
struct reader_case {
    const char* name;
    std::string text;
    csv::settings settings;
    // Compared as a prefix of the message, so a case may stop before wording it does not care
    // about.
    std::string error;  // empty: the text reads
    std::vector<float> values = {};
    std::size_t column = 1;  // 0-based index of the value column
    std::vector<std::size_t> groups = {};  // values per group; empty: one group
    // Counts gaps that were skipped. Under gaps::propagate a gap becomes a NaN value instead,
    // which is why the case "gaps fed on as NaN" lists two NaNs and leaves this at 0.
    std::size_t gap_rows = 0;
    char delimiter = ',';
    bool header = true;
    std::string line_end = "\n";
};

// Starts from default settings and applies one change, so a case can state its option inline. The
// parameter is a plain function pointer, hence the lambdas passed in cannot capture anything.
csv::settings with(void (*change)(csv::settings&)) {
    csv::settings s;
    change(s);
    return s;
}

// Within this namespace the name hides the C library's function nan, so the cases can write it as
// a value.
const float nan = nan_value;

// Expected messages begin with "t" because the test below gives every text that name. Lines in
// them count from 1 and include comments and blank lines, and columns count from 1 too, whereas
// the column field of a case counts from 0.
std::vector<reader_case> reader_cases() {
    const csv::settings plain;
    return {
        {.name = "close chosen over the last column", .text = "day,close,volume\nd1,1.5,7\nd2,2,8\n",
         .settings = plain, .error = "", .values = {1.5f, 2.0f}},
        {.name = "CR LF line ends, byte order mark, blank lines at the end",
         .text = "\xEF\xBB\xBFprice\r\n1\r\n2\r\n\r\n  \r\n", .settings = plain, .error = "",
         .values = {1.0f, 2.0f}, .column = 0, .line_end = "\r\n"},
        {.name = "a blank line inside one column is a gap", .text = "1\n\n3\n", .settings = plain,
         .error = "", .values = {1.0f, 3.0f}, .column = 0, .gap_rows = 1, .header = false},
        {.name = "a blank line inside two columns is a short row", .text = "d,close\nx,1\n\ny,3\n",
         .settings = plain, .error = "t, line 3: 1 field where the header has 2"},
        {.name = "quoted delimiter and quotes", .text = "note,close\n\"a, \"\"b\"\"\",4\n\"c\", 5 \n",
         .settings = plain, .error = "", .values = {4.0f, 5.0f}},
        {.name = "semicolons and decimal commas",
         .text = "datum;schluss\n2020-01-02;1234,56\n2020-01-03;-0,5\n",
         .settings = with([](csv::settings& s) { s.decimal = csv::decimal_mark::comma; }), .error = "",
         .values = {1234.56f, -0.5f}, .delimiter = ';'},
        {.name = "a point under --decimal-comma", .text = "d;close\nx;1.5\n",
         .settings = with([](csv::settings& s) { s.decimal = csv::decimal_mark::comma; }),
         .error = "t, line 2: column 2 (\"close\"): \"1.5\" is not a number"},
        {.name = "commas only under --decimal-comma", .text = "d,close\nx,\"1,5\"\n",
         .settings = with([](csv::settings& s) { s.decimal = csv::decimal_mark::comma; }),
         .error = "t, line 1: the first line splits at ',' only"},
        {.name = "tabs, blanks around cells", .text = "day\tClose\n d1 \t 1 \nd2\t2\n", .settings = plain,
         .error = "", .values = {1.0f, 2.0f}, .delimiter = '\t'},
        {.name = "comments and blank lines before the header",
         .text = "# source: exchange\n\n# closes\nday,close\nd,3\n", .settings = plain, .error = "",
         .values = {3.0f}},
        {.name = "another comment character; # then is data",
         .text = "; note\n#x,close\nd,3\n", .settings = with([](csv::settings& s) { s.comment = ';'; }),
         .error = "", .values = {3.0f}},
        {.name = "no header: the first row is data", .text = "2000-01-03,1.5\n2000-01-04,2\n",
         .settings = plain, .error = "", .values = {1.5f, 2.0f}, .header = false},
        {.name = "--no-header over a first line of text", .text = "x,1.5\ny,2\n",
         .settings = with([](csv::settings& s) { s.header = csv::header_choice::no; }), .error = "",
         .values = {1.5f, 2.0f}, .header = false},
        {.name = "newest first, with gaps skipped: values in time order", .text = "d,close\n2020-01-03,3\n2020-01-02,\n2020-01-01,1\n",
         .settings = plain, .error = "", .values = {1.0f, 3.0f}, .gap_rows = 1},
        {.name = "explicit delimiter over the one found", .text = "a,b;close\nx,y;2\n",
         .settings = with([](csv::settings& s) { s.delimiter = ';'; }), .error = "", .values = {2.0f},
         .delimiter = ';'},
        {.name = "every gap form",
         .text = "close\n\nnull\nNULL\nNaN\n-nan\n - \n nan \nNA\nn/a\n#N/A\n7\n",
         .settings = plain, .error = "", .values = {7.0f}, .column = 0, .gap_rows = 10},
        {.name = "nan(...) is not a gap", .text = "close\n1\nnan(1)\n", .settings = plain,
         .error = "t, line 3: column 1 (\"close\"): \"nan(1)\" is not a number"},
        {.name = "CR-only line ends", .text = "d,close\rx,1\ry,2\r", .settings = plain, .error = "",
         .values = {1.0f, 2.0f}, .line_end = "\r"},
        {.name = "gaps fed on as NaN", .text = "close\n1\n\n-\n2\n",
         .settings = with([](csv::settings& s) { s.gap_policy = csv::gaps::propagate; }), .error = "",
         .values = {1.0f, nan, nan, 2.0f}, .column = 0},
        {.name = "gaps refused, named by line and column", .text = "d,close\nx,1\ny,null\n",
         .settings = with([](csv::settings& s) { s.gap_policy = csv::gaps::error; }),
         .error = "t, line 3: column 2 (\"close\"): \"null\" is a gap, which --gaps error refuses"},
        {.name = "a cell quoted in a message: 40 characters at most, escaped",
         .text = "close\n1\n" + std::string(50, '\xC3') + "\n", .settings = plain,
         .error = "t, line 3: column 1 (\"close\"): \"" + [] {
             // The cell holds 50 bytes of 0xC3. The message shows the first 40, each escaped to
             // the four characters \xC3, and then the dots, so the limit applies to characters of
             // the cell and not to the longer escaped text.
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\\xC3";
             return s;
         }() + "...\" is not a number"},
        {.name = "number forms", .text = "close\n+2.5\n1e-50\n-1e-50\n16777217\ninf\n", .settings = plain,
         .error = "", .values = {2.5f, 0.0f, -0.0f, 16777216.0f, inf_value}, .column = 0},
        {.name = "beyond the float range", .text = "close\n1e39\n", .settings = plain,
         .error = "t, line 2: column 1 (\"close\"): \"1e39\" is beyond the float range"},
        {.name = "adj close without close", .text = "day,adj close,volume\nd,1,9\n", .settings = plain,
         .error = "", .values = {1.0f}},
        {.name = "the only column of numbers, after a leading gap",
         .text = "day,ticker,price\nd1,X,\nd2,X,5\n", .settings = plain, .error = "", .values = {5.0f},
         .column = 2, .gap_rows = 1},
        {.name = "two columns of numbers, none named close", .text = "day,price,volume\nd,1,9\n",
         .settings = plain, .error = "t, line 1: several columns hold numbers (\"price\", \"volume\")"},
        {.name = "--column in another case", .text = "day,Price,volume\nd,1,9\n",
         .settings = with([](csv::settings& s) { s.column = "PRICE"; }), .error = "", .values = {1.0f}},
        {.name = "--column matching two names in other cases", .text = "Close,CLOSE\n1,2\n",
         .settings = with([](csv::settings& s) { s.column = "close"; }),
         .error = "t, line 1: several columns named \"close\""},
        {.name = "groups, each with its own values",
         .text = "t,close\nA,1\nA,2\nB,3\nB,\nB,5\nC,6\n",
         .settings = with([](csv::settings& s) { s.group_by.assign(1, 't'); }), .error = "",
         .values = {1, 2, 3, 5, 6}, .groups = {2, 2, 1}, .gap_rows = 1},
        {.name = "a group coming back", .text = "t,close\nA,1\nB,2\nB,3\nA,4\n",
         .settings = with([](csv::settings& s) { s.group_by.push_back('1'); }),  // not = "1": GCC 12 warns wrongly (-Wrestrict)
         .error = "t, line 5: column 1 (\"t\"): group \"A\" again, after other rows; its rows ended at line 2"},
        {.name = "an unclosed quote", .text = "close\n\"1\n", .settings = plain,
         .error = "t, line 2: column 1: quoted field without its closing quote"},
        {.name = "text after a closing quote", .text = "a,close\n\"x\"y,1\n", .settings = plain,
         .error = "t, line 2: column 1: text after the closing quote"},
        {.name = "as many commas as semicolons: the semicolon", .text = "a,b;close\nx,y;2\n", .settings = plain,
         .error = "", .values = {2.0f}, .delimiter = ';'},
        {.name = "nothing but comments", .text = "# a\n\n", .settings = plain,
         .error = "t: no input: only blank and comment lines"},
        {.name = "empty", .text = "", .settings = plain, .error = "t: no input: it is empty"},
    };
}

// --- the rules table

// One line of a table in plain CSV (quotes, "" for a quote), read here on its
// own rather than by the reader under test.
std::vector<std::string> table_fields(const std::string& line) {
    // Starting with one empty field means a line always yields one field more than it has
    // separating commas: "a,,b" gives three, and an empty line gives a single empty one.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // This test must come before the one for a single quote, which would otherwise take the
        // pair as a close and a reopen and lose the character. Inside quotes, "a ""b""" becomes a
        // "b": each doubled quote adds one, and the last quote closes the field.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            out.back() += '"';
            ++i;
        } else if (c == '"') {
            // The quote itself is not stored; it only switches whether commas separate.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Turns a table into one map per line, keyed by the names in its first line, so the tests look
// cells up by name and the order of the columns is free.
std::vector<std::map<std::string, std::string>> read_table(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::map<std::string, std::string>> rows;
    // A missing file and an empty one both give no rows. The callers notice through their own
    // checks on the number of rows.
    if (!std::getline(in, line)) return rows;
    const auto names = table_fields(line);
    while (std::getline(in, line)) {
        const auto fields = table_fields(line);
        // A non-fatal check, since GoogleTest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(fields.size(), names.size()) << path << ": " << line;
        std::map<std::string, std::string> row;
        // On a line of the wrong length only the shared columns are filled. A name left out then
        // makes at() throw in the test, after the failure above has shown the line.
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

[[maybe_unused]] std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Translates the options cell of a rule into settings. Words are split at white space, so an
// option's value cannot contain a blank; an empty cell leaves the defaults.
csv::settings settings_from(const std::string& options) {
    csv::settings s;
    std::istringstream words(options);
    std::string word;
    // Takes the next word from the same stream as the loop, so a value is consumed together with
    // its option and never looked up as one. For "--column Close --day-first" the loop sees only
    // the first and third words.
    const auto value = [&] {
        std::string v;
        words >> v;
        return v;
    };
    while (words >> word) {
        // A word without a branch here fails the test instead of being ignored, so a new option in
        // the table needs a line in this chain.
        if (word == "--header") s.header = csv::header_choice::yes;
        else if (word == "--no-header") s.header = csv::header_choice::no;
        else if (word == "--decimal-comma") s.decimal = csv::decimal_mark::comma;
        else if (word == "--decimal-point") s.decimal = csv::decimal_mark::point;
        else if (word == "--day-first") s.day_first = true;
        else if (word == "--date-format") s.date_format = value();
        else if (word == "--max-line") s.max_line = std::stoul(value());
        else if (word == "--column") s.column = value();
        else if (word == "--date") s.date = value();
        else if (word == "--group-by") s.group_by = value();
        else if (word == "--delimiter") s.delimiter = value().front();
        else ADD_FAILURE() << "unknown option in the table: " << word;
    }
    return s;
}

// Each case runs the reader in two steps, layout first and then the series, and is checked against
// either its error columns or a table of expected bars. Errors are caught rather than left to
// escape, so the same code serves both kinds of case.
TEST(CsvRules, EveryCaseOfTheTable) {
    const std::string dir = ZARN_CSV_RULES_DIR;
    // An empty result would make the loop below pass without testing anything, so it is fatal.
    const auto cases = read_table(dir + "/cases.csv");
    ASSERT_FALSE(cases.empty()) << dir;
    for (const auto& c : cases) {
        // The file's name under inputs/, which also serves as the name the reader puts in its
        // messages.
        const std::string& input = c.at("input");
        SCOPED_TRACE(input + " " + c.at("options"));
        csv::settings s = settings_from(c.at("options"));
        s.gap_policy = csv::gaps::propagate;  // one value per row, gaps as NaN
        s.keep_times = true;
        // Through a file, as the tool reads, with a small buffer so that
        // lines cross reads.
        std::FILE* f = std::fopen((dir + "/inputs/" + input).c_str(), "rb");
        // Fatal for the whole test, not only for this case: the remaining cases do not run.
        ASSERT_NE(f, nullptr) << input;
        csv::file_lines lines(f, input, 7);
        csv::layout form;
        csv::price_series read;
        std::string kind, message;
        std::size_t line = 0;
        // The order is fixed, as read_series needs the layout that find_layout returns. Whichever
        // of them throws, its error is copied out here, so that the file is closed before any of
        // the checks that may leave the test.
        try {
            form = csv::find_layout(lines, s);
            read = csv::read_series(lines, form, s);
        } catch (const csv::input_error& e) {
            kind = e.kind;
            message = e.what();
            line = e.line;
        }
        std::fclose(f);
        // A case that must fail is judged by the error alone. If the reading succeeded instead,
        // kind is still empty and the first check reports it.
        if (!c.at("error").empty()) {
            EXPECT_EQ(kind, c.at("error")) << message;
            EXPECT_EQ(line == 0 ? "" : std::to_string(line), c.at("line")) << message;
            // The table holds only a part of the message, so the wording around it may change; the
            // name of the input must appear as well.
            EXPECT_NE(message.find(c.at("message")), std::string::npos) << message;
            EXPECT_NE(message.find(input), std::string::npos) << message;
            continue;
        }
        // From here the case must have been read without an error. The assertion shows the message
        // if there was one and stops before the empty results are used.
        ASSERT_EQ(message, "");
        // The layout counts columns from 0, the table from 1.
        EXPECT_EQ(std::to_string(form.column + 1), c.at("column"));
        EXPECT_EQ(read.any_reversed() ? "reversed" : "as-is", c.at("order"));
        EXPECT_EQ(read.warning_kind, c.at("warning")) << read.warning;

        const auto expected = read_table(dir + "/expected/" + c.at("expected"));
        // These three are fatal because the loop below uses one index for the expected bars, the
        // values and the times. With gaps propagated there is a value for every row.
        ASSERT_EQ(expected.size(), read.rows);
        ASSERT_EQ(read.values.size(), read.rows);
        ASSERT_EQ(read.times.size(), read.rows);
        std::vector<std::string> groups;
        // Repeats each key once per row of its group, to get a key for every bar: A with 2 rows
        // and B with 3 become A, A, B, B, B. It takes g.rows, since the index below runs over
        // rows.
        for (const auto& g : read.groups) groups.insert(groups.end(), g.rows, g.key);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& e = expected[i];
            SCOPED_TRACE("bar " + std::to_string(i));
            // With a date column the time is compared in its ISO form; without one, the stored
            // number is compared as plain text.
            EXPECT_EQ(form.date ? csv::iso_time(read.times[i]) : std::to_string(read.times[i]), e.at("time"));
            // Only expected tables of grouped inputs need this column; in others the name is
            // absent from the map.
            if (e.count("group")) {
                EXPECT_EQ(groups[i], e.at("group"));
            }
            // Under gaps::propagate the row of a gap is kept and holds a NaN, which has no number
            // to compare with.
            if (e.at("price") == "gap") {
                EXPECT_TRUE(std::isnan(read.values[i])) << read.values[i];
                continue;
            }
            // The expected text goes through strtof straight to float. Going by way of a double
            // could round twice and miss the nearest float in rare cases.
            float want = 0.0f;
            const std::string& text = e.at("price");
            if (text == "inf" || text == "-inf") want = text[0] == '-' ? -inf_value : inf_value;
            else want = std::strtof(text.c_str(), nullptr);
            // A series of one element, so that a failure is reported for this bar under its trace.
            EXPECT_TRUE(same_series({want}, &read.values[i], 1)) << text;
        }
    }
}

// The tool's own reading of texts the rules table does not need: options,
// gap policies, groups and the messages' wording.
TEST(CsvReader, TableOfTexts) {
    // Reads each text from memory, then checks the layout, the values and the groups, and finally
    // walks the rows again with a cursor. A failing text ends at its message.
    for (const auto& c : reader_cases()) {
        SCOPED_TRACE(c.name);
        csv::text_lines lines(c.text, "t");
        std::string error;
        csv::layout form;
        csv::price_series read;
        try {
            form = csv::find_layout(lines, c.settings);
            read = csv::read_series(lines, form, c.settings);
        } catch (const csv::input_error& e) {
            error = e.what();
        }
        if (!c.error.empty()) {
            // The message is cut to the length of the expected text before comparing. If no error
            // was thrown it is empty and cannot match, so a text that reads by mistake fails here.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(form.delimiter, c.delimiter);
        EXPECT_EQ(form.header, c.header);
        EXPECT_EQ(form.line_end, c.line_end);
        EXPECT_EQ(form.column, c.column);
        // The values are in time order, not file order: the case written newest first has 3, a gap
        // and 1 in the file and must give 1, 3.
        EXPECT_TRUE(same_series(c.values, read.values));
        std::vector<std::size_t> sizes;
        // Counts values and not rows. In the case with groups A, B and C, B has three rows, one of
        // them a gap, and so the sizes are 2, 2, 1.
        for (const auto& g : read.groups) sizes.push_back(g.values);
        // A case that names no groups expects a single one holding all its values.
        EXPECT_EQ(sizes, c.groups.empty() ? std::vector<std::size_t>{c.values.size()} : c.groups);
        EXPECT_EQ(read.gap_rows, c.gap_rows);

        // Written back, the rows are the ones read, the gaps where they were.
        csv::row_cursor rows(lines, form, c.settings, read);
        // The cursor goes over the same lines object again, guided by the layout and the result of
        // the first reading, so this also tests that the two passes agree on which rows are gaps.
        csv::row_cursor::row row;
        std::size_t count = 0, gap_count = 0;
        // The cursor reports a problem through this object, so it is looked at once the loop has
        // ended: a walk cut short by an error would otherwise show only as a wrong count.
        csv::error e;
        while (rows.next(row, e)) {
            ++count;
            gap_count += row.gap ? 1 : 0;
        }
        EXPECT_EQ(e.kind, "") << e.message;
        // Skipped gaps count as rows here although they have no value, so this number can exceed
        // the size of read.values.
        EXPECT_EQ(count, read.rows);
        EXPECT_EQ(gap_count, read.gap_rows);
    }
}

}  // namespace
}  // namespace zarn::test
