// The tool's CSV reader in process: one table of texts with the layout and
// values each must give, or the message it must fail with.
#include "csv.h"

#include <string>
#include <vector>

#include "support/test_support.h"

namespace zarn::test {
namespace {

struct reader_case {
    const char* name;
    std::string text;
    csv::settings settings;
    std::string error;  // empty: the text reads
    std::vector<float> values = {};
    std::size_t column = 1;  // 0-based index of the value column
    std::vector<std::size_t> groups = {};  // values per group; empty: one group
    std::size_t gap_rows = 0;
    char delimiter = ',';
    bool header = true;
    bool crlf = false;
};

csv::settings with(void (*change)(csv::settings&)) {
    csv::settings s;
    change(s);
    return s;
}

const float nan = nan_value;

std::vector<reader_case> reader_cases() {
    const csv::settings plain;
    return {
        {.name = "close chosen over the last column", .text = "date,close,volume\nd1,1.5,7\nd2,2,8\n",
         .settings = plain, .error = "", .values = {1.5f, 2.0f}},
        {.name = "CR LF line ends, byte order mark, blank lines at the end",
         .text = "\xEF\xBB\xBFprice\r\n1\r\n2\r\n\r\n  \r\n", .settings = plain, .error = "",
         .values = {1.0f, 2.0f}, .column = 0, .crlf = true},
        {.name = "a blank line inside one column is a gap", .text = "1\n\n3\n", .settings = plain,
         .error = "", .values = {1.0f, 3.0f}, .column = 0, .gap_rows = 1, .header = false},
        {.name = "a blank line inside two columns is a short row", .text = "d,close\nx,1\n\ny,3\n",
         .settings = plain, .error = "t, line 3: 1 field where the header has 2"},
        {.name = "quoted delimiter and quotes", .text = "note,close\n\"a, \"\"b\"\"\",4\n\"c\", 5 \n",
         .settings = plain, .error = "", .values = {4.0f, 5.0f}},
        {.name = "semicolons and decimal commas",
         .text = "datum;schluss\n2020-01-02;1234,56\n2020-01-03;-0,5\n",
         .settings = with([](csv::settings& s) { s.decimal_comma = true; }), .error = "",
         .values = {1234.56f, -0.5f}, .delimiter = ';'},
        {.name = "a point under --decimal-comma", .text = "d;close\nx;1.5\n",
         .settings = with([](csv::settings& s) { s.decimal_comma = true; }),
         .error = "t, line 2: column 2 (\"close\"): \"1.5\" is not a number"},
        {.name = "commas only under --decimal-comma", .text = "d,close\nx,\"1,5\"\n",
         .settings = with([](csv::settings& s) { s.decimal_comma = true; }),
         .error = "t, line 1: the first line splits at ',' only"},
        {.name = "tabs, blanks around cells", .text = "date\tClose\n d1 \t 1 \nd2\t2\n", .settings = plain,
         .error = "", .values = {1.0f, 2.0f}, .delimiter = '\t'},
        {.name = "comments and blank lines before the header",
         .text = "# source: exchange\n\n# closes\ndate,close\nd,3\n", .settings = plain, .error = "",
         .values = {3.0f}},
        {.name = "another comment character; # then is data",
         .text = "; note\n#x,close\nd,3\n", .settings = with([](csv::settings& s) { s.comment = ';'; }),
         .error = "", .values = {3.0f}},
        {.name = "no header: the first row is data", .text = "2000-01-03,1.5\n2000-01-04,2\n",
         .settings = plain, .error = "", .values = {1.5f, 2.0f}, .header = false},
        {.name = "explicit delimiter over the one found", .text = "a,b;close\nx,y;2\n",
         .settings = with([](csv::settings& s) { s.delimiter = ';'; }), .error = "", .values = {2.0f},
         .delimiter = ';'},
        {.name = "every gap form", .text = "close\n\nnull\nNULL\nNaN\n-nan\n - \n nan \nnan(1)\n7\n",
         .settings = plain, .error = "", .values = {7.0f}, .column = 0, .gap_rows = 8},
        {.name = "gaps fed on as NaN", .text = "close\n1\n\n-\n2\n",
         .settings = with([](csv::settings& s) { s.gap_policy = gaps::propagate; }), .error = "",
         .values = {1.0f, nan, nan, 2.0f}, .column = 0},
        {.name = "gaps refused, named by line and column", .text = "d,close\nx,1\ny,null\n",
         .settings = with([](csv::settings& s) { s.gap_policy = gaps::error; }),
         .error = "t, line 3: column 2 (\"close\"): \"null\" is a gap, which --gaps error refuses"},
        {.name = "N/A is not a gap", .text = "close\n1\nN/A\n", .settings = plain,
         .error = "t, line 3: column 1 (\"close\"): \"N/A\" is not a number"},
        {.name = "number forms", .text = "close\n+2.5\n1e-50\n-1e-50\n16777217\ninf\n", .settings = plain,
         .error = "", .values = {2.5f, 0.0f, -0.0f, 16777216.0f, inf_value}, .column = 0},
        {.name = "beyond the float range", .text = "close\n1e39\n", .settings = plain,
         .error = "t, line 2: column 1 (\"close\"): \"1e39\" is beyond the float range"},
        {.name = "adj close without close", .text = "date,adj close,volume\nd,1,9\n", .settings = plain,
         .error = "", .values = {1.0f}},
        {.name = "the only column of numbers, after a leading gap",
         .text = "date,ticker,price\nd1,X,\nd2,X,5\n", .settings = plain, .error = "", .values = {5.0f},
         .column = 2, .gap_rows = 1},
        {.name = "two columns of numbers, none named close", .text = "date,price,volume\nd,1,9\n",
         .settings = plain, .error = "t, line 1: several columns hold numbers (\"price\", \"volume\")"},
        {.name = "--column in another case", .text = "date,Price,volume\nd,1,9\n",
         .settings = with([](csv::settings& s) { s.column = "PRICE"; }), .error = "", .values = {1.0f}},
        {.name = "--column matching two names in other cases", .text = "Close,CLOSE\n1,2\n",
         .settings = with([](csv::settings& s) { s.column = "close"; }),
         .error = "t, line 1: several columns named \"close\""},
        {.name = "groups, each with its own values",
         .text = "t,close\nA,1\nA,2\nB,3\nB,\nB,5\nC,6\n",
         .settings = with([](csv::settings& s) { s.group_by = "t"; }), .error = "",
         .values = {1, 2, 3, 5, 6}, .groups = {2, 2, 1}, .gap_rows = 1},
        {.name = "a group coming back", .text = "t,close\nA,1\nB,2\nB,3\nA,4\n",
         .settings = with([](csv::settings& s) { s.group_by = "1"; }),
         .error = "t, line 5: column 1 (\"t\"): group \"A\" again, after other rows; its rows ended at line 2"},
        {.name = "an unclosed quote", .text = "close\n\"1\n", .settings = plain,
         .error = "t, line 2: column 1: quoted field without its closing quote"},
        {.name = "text after a closing quote", .text = "a,close\n\"x\"y,1\n", .settings = plain,
         .error = "t, line 2: column 1: text after the closing quote"},
        {.name = "as many commas as semicolons", .text = "a,b;c\n", .settings = plain,
         .error = "t, line 1: the first line has as many ',' as ';': give --delimiter"},
        {.name = "nothing but comments", .text = "# a\n\n", .settings = plain,
         .error = "t: no input: only blank and comment lines"},
        {.name = "empty", .text = "", .settings = plain, .error = "t: no input: it is empty"},
    };
}

TEST(CsvReader, TableOfTexts) {
    for (const auto& c : reader_cases()) {
        SCOPED_TRACE(c.name);
        csv::text_lines lines(c.text, "t");
        std::string error;
        csv::layout form;
        csv::series read;
        try {
            form = csv::find_layout(lines, c.settings);
            read = csv::read_series(lines, form, c.settings);
        } catch (const csv::input_error& e) {
            error = e.what();
        }
        if (!c.error.empty()) {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(form.delimiter, c.delimiter);
        EXPECT_EQ(form.header, c.header);
        EXPECT_EQ(form.crlf, c.crlf);
        EXPECT_EQ(form.column, c.column);
        EXPECT_TRUE(same_series(c.values, read.values));
        std::vector<std::size_t> sizes;
        for (const auto& g : read.groups) sizes.push_back(g.values);
        EXPECT_EQ(sizes, c.groups.empty() ? std::vector<std::size_t>{c.values.size()} : c.groups);
        EXPECT_EQ(read.gap_rows, c.gap_rows);

        // Written back, the rows are the ones read, the gaps where they were.
        csv::row_cursor rows(lines, form, c.settings, read);
        csv::row_cursor::row row;
        std::size_t count = 0, gap_count = 0;
        while (rows.next(row)) {
            ++count;
            gap_count += row.gap ? 1 : 0;
        }
        EXPECT_EQ(count, read.rows);
        EXPECT_EQ(gap_count, read.gap_rows);
    }
}

}  // namespace
}  // namespace zarn::test
