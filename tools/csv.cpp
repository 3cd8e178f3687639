/*
 * Turns delimited text into float prices and plays the rows back oldest first. find_layout works
 * out the delimiter, header, columns and date form from the first lines, read_series reads the
 * prices with that layout, and row_cursor uses both results to walk the same rows again. They
 * share one line_source, which each rewinds before reading, so they must run one after another and
 * with the same settings. Input that can't be read unambiguously ends in an input_error carrying a
 * kind and mostly a line number. Files whose dates fall are handled by reversing the values and by
 * remembering byte offsets for the second walk.
 */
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

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace zarn::csv {
namespace {

// The result is a view into the caller's text, so it lives no longer than that text. A CR is not a
// blank here; clean_line takes it off beforehand.
std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal with three iterators reads as many characters
// from b as a has.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The test for empty matters: all_of is true for no characters, and callers such as the exponent
// check in normalise_number need at least one digit.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// A header name as the rules compare it: <CLOSE> is close.
std::string_view bare_name(std::string_view name) {
    // Trimmed before and after the brackets come off, so " < CLOSE > " also gives CLOSE.
    name = trim(name);
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>') name = trim(name.substr(1, name.size() - 2));
    return name;
}

bool named_one_of(std::string_view name, std::initializer_list<std::string_view> wanted) {
    const std::string_view bare = bare_name(name);
    return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view w) { return equal_ignoring_case(bare, w); });
}

// A column with such a name is taken for the date even when its cells have no date shape. That is
// how an unrequested column of YYYYMMDD dates is found, since date_shape answers none for
// 20240102.
bool named_as_date(std::string_view name) {
    return named_one_of(name, {"date", "time", "datetime", "timestamp", "datum"});
}

std::string delimiter_name(char d) {
    if (d == '\t') return "tab";
    std::string out(1, '\'');
    out += d;
    out += '\'';
    return out;
}

// The first 20 at most, so that a message stays short.
std::string join_names(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < 20; ++i) out += (out.empty() ? "" : ", ") + quote_cell(names[i]);
    if (names.size() > 20) out += ", ... (" + std::to_string(names.size()) + " in all)";
    return out;
}

// Callers rely on this never returning: several switch cases and lookups end in it without a break
// or a return.
[[noreturn]] void fail(const line_source& lines, std::size_t line, const char* kind, const std::string& what) {
    throw input_error(kind, lines.name() + ", line " + std::to_string(line) + ": " + what, line);
}

// A line as the rows see it: no byte order mark on line 1, no CR at the end.
std::string_view clean_line(std::string_view line, std::size_t number) {
    // The mark is dropped only for number 1, so callers must pass the true line number while
    // reading in file order. One CR at most is removed, the one left over from a CR LF line end.
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Only spaces, and tabs unless they split fields: such lines at the end
// are dropped, inside they are one empty field.
bool is_blank(std::string_view line, char delimiter) {
    // An empty line is blank too. In a tab-delimited file a line of two tabs is not blank but
    // three empty fields.
    return std::all_of(line.begin(), line.end(),
                       [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); });
}

// A doubled quote inside a quoted field flips the state twice and so leaves it as it was. For
// a,"b,c",d the count of commas is 2.
std::size_t count_unquoted(std::string_view line, char c) {
    std::size_t n = 0;
    bool quoted = false;
    for (char x : line) {
        if (x == '"') quoted = !quoted;
        else if (x == c && !quoted) ++n;
    }
    return n;
}

// The most frequent; on a tie the first of tab, ';', '|', ','.
char detect_delimiter(std::string_view line, const settings& s) {
    // A delimiter given in the settings wins without looking at the line.
    if (s.delimiter != 0) return s.delimiter;
    // The answer for a line with none of the candidates, such as a file of one column.
    char best = s.decimal_comma ? ';' : ',';
    std::size_t best_count = 0;
    for (char c : {'\t', ';', '|', ','}) {
        if (c == ',' && s.decimal_comma) continue;
        const std::size_t n = count_unquoted(line, c);
        // Strictly greater, so that a tie stays with the candidate tried earlier. In "a;b;c,d" the
        // semicolon counts 2 and the comma 1, which gives ';'.
        if (n > best_count) {
            best = c;
            best_count = n;
        }
    }
    return best;
}

// What the first bytes of the input say it is, when not text.
void check_encoding(const line_source& lines, std::string_view first) {
    // Must see the raw first line, with its byte order mark. find_layout calls this before
    // check_text, which would otherwise report the same input merely as binary.
    const auto starts = [&](std::string_view magic) { return first.substr(0, magic.size()) == magic; };
    if (starts("\xFF\xFE") || starts("\xFE\xFF"))
        throw input_error("utf16", lines.name() + ": UTF-16 text, which is not read: convert it to UTF-8 "
                                                  "(iconv -f UTF-16 -t UTF-8)");
    if (starts("\x1F\x8B"))
        throw input_error("gzip", lines.name() + ": gzip-compressed, which is not read: decompress it "
                                                 "first (gunzip -c FILE | zarn)");
    if (starts(std::string_view("PK\x03\x04", 4)))
        throw input_error("zip", lines.name() + ": a zip archive (such as an .xlsx workbook), which is not "
                                                "read: export the sheet as CSV");
    // UTF-16 without a mark: ASCII with a NUL in every second byte.
    const std::size_t n = std::min<std::size_t>(first.size(), 64) & ~std::size_t(1);
    // Little-endian "ab" is 61 00 62 00: two pairs, odd = 2 = n / 2. In big-endian text the line
    // is cut inside the newline's pair, as in 00 61 00 62 00, so the odd byte is rounded away: n =
    // 4 and even = 2.
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        even += first[i] == '\0' && first[i + 1] != '\0';
        odd += first[i + 1] == '\0' && first[i] != '\0';
    }
    // Two pairs at least, because for an empty line n / 2 is 0 and would equal both counts.
    if (n >= 4 && (even == n / 2 || odd == n / 2))
        throw input_error("utf16", lines.name() + ": UTF-16 text, which is not read: convert it to UTF-8 "
                                                  "(iconv -f UTF-16 -t UTF-8)");
}

// Refuses control bytes other than tab and CR, and DEL. Bytes from 0x80 up pass, so UTF-8 and
// single-byte encodings both get through. The position in the message counts bytes from 1.
// find_layout applies this up to the first row it looks at after the first line, not to the whole
// input.
void check_text(const line_source& lines, std::string_view line, std::size_t number) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            fail(lines, number, "binary",
                 std::string("not text: byte ") + hex + " at character " + std::to_string(i + 1));
        }
    }
}

// --- numbers

// Digits with thousands separators grouped by three, or plain digits.
bool integer_part(std::string_view s, char separator, std::string& out) {
    const std::size_t first = s.find(separator);
    if (first == std::string_view::npos) {
        if (!all_digits(s)) return false;
        out.append(s);
        return true;
    }
    // The leading group has one to three digits; a separator in front is refused.
    if (first == 0 || first > 3 || !all_digits(s.substr(0, first))) return false;
    out.append(s.substr(0, first));
    // Each step covers a separator and three digits. "1,234,567" passes with i = 1 and 5. "12,34"
    // fails because only 3 characters are left at i = 2, and "1,2345" because the character at i =
    // 5 is no separator. On failure out may already hold some digits, so the caller must discard
    // it.
    for (std::size_t i = first; i < s.size(); i += 4) {
        if (s[i] != separator || s.size() - i < 4 || !all_digits(s.substr(i + 1, 3))) return false;
        out.append(s.substr(i + 1, 3));
    }
    return true;
}

// The text of a number with '.' as the decimal mark and no separators,
// or nothing when the cell is not a number in that mode.
bool normalise_number(std::string_view cell, bool decimal_comma, std::string& out) {
    out.clear();
    const char mark = decimal_comma ? ',' : '.';
    const char separator = decimal_comma ? '.' : ',';
    std::string_view s = cell;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        // A leading plus is dropped, since std::from_chars does not accept one.
        if (s.front() == '-') out += '-';
        s.remove_prefix(1);
    }
    if (equal_ignoring_case(s, "inf") || equal_ignoring_case(s, "infinity")) {
        out += "inf";
        return true;
    }
    std::size_t exponent = s.size();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == 'e' || s[i] == 'E') {
            exponent = i;
            break;
        }
    std::string_view mantissa = s.substr(0, exponent);
    const std::size_t at_mark = mantissa.find(mark);
    const std::string_view whole = mantissa.substr(0, at_mark);
    const std::string_view fraction =
        at_mark == std::string_view::npos ? std::string_view() : mantissa.substr(at_mark + 1);
    // Digits are needed on one side of the mark: ".5" becomes "0.5" and "5." becomes "5", while
    // "." and "e5" are refused.
    if (whole.empty() && fraction.empty()) return false;
    if (!whole.empty() && !integer_part(whole, separator, out)) return false;
    if (!fraction.empty() && !all_digits(fraction)) return false;
    if (whole.empty()) out += '0';
    if (!fraction.empty()) {
        out += '.';
        out.append(fraction);
    }
    if (exponent < s.size()) {
        std::string_view e = s.substr(exponent + 1);
        out += 'e';
        if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
            if (e.front() == '-') out += '-';
            e.remove_prefix(1);
        }
        // Refuses an exponent without digits, such as "1e" or "1e-".
        if (!all_digits(e)) return false;
        out.append(e);
    }
    return true;
}

// --- dates

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counts the year from March, so that the leap day comes last and month lengths follow one
    // formula. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 is 0, the first day of the Unix epoch. The month must be 1 to 12, which
    // read_date checks with valid_day beforehand.
    y -= m <= 2;
    // Rounds down for negative years too: January of year 0 gives y = -1, era -1 and yoe 399, so
    // yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool valid_day(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it is used as an index into days.
    if (m < 1 || m > 12 || d < 1) return false;
    // By the Gregorian rule 2000 is a leap year and 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads up to max digits (at least min) as a number.
bool take_digits(std::string_view& s, std::size_t min, std::size_t max, int& value) {
    // On failure s is unchanged but value may not be. Digits past max stay in s, so for a
    // four-digit year "20245" leaves a "5" that the caller's next step refuses. The small max
    // values used here also keep the int from overflowing.
    std::size_t n = 0;
    value = 0;
    while (n < s.size() && n < max && is_digit(s[n])) value = value * 10 + (s[n++] - '0');
    if (n < min) return false;
    s.remove_prefix(n);
    return true;
}

// Takes c off the front only when it is there, so a call whose result is ignored makes the
// character optional.
bool take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// The last two values are kept apart from bad so that read_series can say why a date that a reader
// would understand is refused instead of guessed.
enum class date_result { ok, bad, day_first, two_digit_year };

// H:MM[:SS][.fff] (fraction only where allowed); ms within the day.
bool read_clock(std::string_view& s, std::size_t hour_digits_min, bool fraction, std::int64_t& ms, int& hour) {
    int m = 0, sec = 0;
    if (!take_digits(s, hour_digits_min, 2, hour) || !take(s, ':') || !take_digits(s, 2, 2, m)) return false;
    int millis = 0;
    if (take(s, ':')) {
        if (!take_digits(s, 2, 2, sec)) return false;
        if (fraction && take(s, '.')) {
            std::size_t n = 0;
            while (n < s.size() && is_digit(s[n])) ++n;
            // More than three digits are refused, not rounded, because times are kept in whole
            // milliseconds.
            if (n == 0 || n > 3) return false;
            // Missing digits count as zeros: ".25" goes through 2 and 25 to 250 ms.
            for (std::size_t i = 0; i < 3; ++i) millis = millis * 10 + (i < n ? s[i] - '0' : 0);
            s.remove_prefix(n);
        }
    }
    // Neither 24:00 nor a leap second written as :60 is accepted.
    if (hour > 23 || m > 59 || sec > 59) return false;
    ms = ((hour * 60 + m) * 60 + sec) * std::int64_t(1000) + millis;
    return true;
}

// Accepts a cell only when the whole of it fits the one form chosen for the column, and writes ms
// only when the result is ok. ms counts from 1970-01-01T00:00; a time without an offset is taken
// as if it were UTC, so that rows compare on one scale.
date_result read_date(std::string_view cell, date_form form, std::int64_t& ms) {
    std::string_view s = trim(cell);
    int y = 0, mo = 0, d = 0;
    std::int64_t clock = 0;
    int hour = 0;
    switch (form) {
        case date_form::none: return date_result::bad;
        case date_form::compact:
            if (s.size() != 8 || !take_digits(s, 4, 4, y) || !take_digits(s, 2, 2, mo) || !take_digits(s, 2, 2, d))
                return date_result::bad;
            break;
        case date_form::iso: {
            if (!take_digits(s, 4, 4, y) || !take(s, '-') || !take_digits(s, 2, 2, mo) || !take(s, '-') ||
                !take_digits(s, 2, 2, d))
                return date_result::bad;
            if (!s.empty()) {
                if (!take(s, 'T') && !take(s, ' ')) return date_result::bad;
                if (!read_clock(s, 2, true, clock, hour)) return date_result::bad;
                if (take(s, 'Z')) {
                } else if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
                    const int sign = s.front() == '-' ? -1 : 1;
                    s.remove_prefix(1);
                    int oh = 0, om = 0;
                    if (!take_digits(s, 2, 2, oh)) return date_result::bad;
                    if (!s.empty()) {
                        // The colon is optional: +02:00 and +0200 read alike.
                        take(s, ':');
                        if (!take_digits(s, 2, 2, om)) return date_result::bad;
                    }
                    if (oh > 23 || om > 59) return date_result::bad;
                    // An offset east of UTC is subtracted: 09:30+02:00 gives 34200000 - 7200000 =
                    // 27000000 ms, which is 07:30. The clock may drop below zero or pass 24 hours;
                    // added to the day count at the end it lands on the neighbouring day.
                    clock -= sign * (oh * 60 + om) * std::int64_t(60000);
                }
                if (!s.empty()) return date_result::bad;
            }
            break;
        }
        case date_form::us:
        case date_form::european: {
            const char sep = form == date_form::us ? '/' : '.';
            int a = 0, b = 0;
            if (!take_digits(s, 1, 2, a) || !take(s, sep) || !take_digits(s, 1, 2, b) || !take(s, sep))
                return date_result::bad;
            std::size_t n = 0;
            while (n < s.size() && is_digit(s[n])) ++n;
            // Looked at before the four-digit year is read, which would turn 01/02/24 into a plain
            // bad date.
            if (n == 2) return date_result::two_digit_year;
            if (!take_digits(s, 4, 4, y)) return date_result::bad;
            if (form == date_form::us) {
                // 25/12/2024 can only be day first and gets its own result. 03/04/2024 fits both
                // orders and is read as March 4; 31/13/2024 fits neither and fails in valid_day.
                if (a > 12 && a <= 31 && b <= 12) return date_result::day_first;
                mo = a;
                d = b;
            } else {
                d = a;
                mo = b;
            }
            if (!s.empty()) {
                if (!take(s, ' ') || !read_clock(s, 1, false, clock, hour)) return date_result::bad;
                if (form == date_form::us && !s.empty()) {
                    if (!take(s, ' ')) return date_result::bad;
                    const bool pm = equal_ignoring_case(s, "PM");
                    if (!pm && !equal_ignoring_case(s, "AM")) return date_result::bad;
                    if (hour < 1 || hour > 12) return date_result::bad;
                    // Moves the clock from the hour as written to the hour of the day: 12 AM
                    // shifts by -12 hours, 12 PM by 0, 3 AM by 0 and 3 PM by +12.
                    clock += ((hour % 12 + (pm ? 12 : 0)) - hour) * std::int64_t(3600000);
                    s = {};
                }
                if (!s.empty()) return date_result::bad;
            }
            break;
        }
    }
    // Needed before days_from_civil, which takes the month and day as given.
    if (!valid_day(y, mo, d)) return date_result::bad;
    ms = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400000 + clock;
    return date_result::ok;
}

// The form a cell has the shape of; ambiguous shapes are told apart later.
enum class shape { none, iso, slash, dot, dash_year_last };

// Looks at the start of the cell only and checks no ranges, so a date with a clock still has its
// shape and 99/99/2024 is a slash date; read_date does the strict reading. Prices don't match: in
// "12.05" no second point follows, and in "1.234" the character after two decimals is a digit.
shape date_shape(std::string_view cell) {
    std::string_view s = trim(cell);
    int v = 0;
    std::string_view t = s;
    if (take_digits(t, 4, 4, v) && take(t, '-') && !t.empty() && is_digit(t.front())) return shape::iso;
    t = s;
    if (!take_digits(t, 1, 2, v) || t.empty()) return shape::none;
    const char sep = t.front();
    if (sep != '/' && sep != '.' && sep != '-') return shape::none;
    t.remove_prefix(1);
    if (!take_digits(t, 1, 2, v) || !take(t, sep) || !take_digits(t, 2, 4, v)) return shape::none;
    return sep == '/' ? shape::slash : sep == '.' ? shape::dot : shape::dash_year_last;
}

enum class field_kind { gap, date, number, text };

// The order of the tests counts: a gap comes first so that "nan" is not text, and a date comes
// before a number. A number too large for a float still marks its column as numeric, which leaves
// the exact complaint to read_series.
field_kind kind_of(std::string_view cell, char delimiter) {
    if (is_gap(cell)) return field_kind::gap;
    if (date_shape(cell) != shape::none) return field_kind::date;
    float v = 0.0f;
    const auto number = [](cell_kind k) { return k == cell_kind::number || k == cell_kind::out_of_range; };
    if (number(read_cell(cell, false, v))) return field_kind::number;
    // In a file not split at commas a cell such as "1,5" may carry a decimal comma. The first
    // reading refuses it as badly grouped thousands and this one accepts it as 1.5.
    if (delimiter != ',' && number(read_cell(cell, true, v))) return field_kind::number;
    return field_kind::text;
}

// --- columns

// --column, --date or --group-by: a 1-based index, a name, or a name in
// another case.
std::size_t find_column(const line_source& lines, std::size_t line_number, const layout& form,
                        const std::string& wanted, const char* option) {
    // A value made of digits is always an index, so a column headed 2024 has to be given by its
    // position. Otherwise an exact name wins, the first one when the header repeats it, and a
    // match in another case counts only if there is just one. The result is 0-based.
    const auto& names = form.names;
    if (all_digits(wanted)) {
        std::size_t index = 0;
        const auto [ptr, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
        // from_chars reports an index too large for size_t through ec, so huge values end in the
        // same message as 0.
        if (ec != std::errc() || ptr != wanted.data() + wanted.size() || index == 0 || index > names.size())
            fail(lines, line_number, "column",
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
    fail(lines, line_number, "column",
         which + quote_cell(wanted) + (form.header ? "; the header has " : "; the columns are ") +
             join_names(names));
}

// A name as an option value for the shell.
std::string option_value(std::string_view name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-' || c == '.';
    });
    if (plain) return std::string(name);
    std::string out = "'";
    // A single quote can't be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text opened again: it's becomes 'it'\''s'. An empty name becomes ''.
    for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string field_count_message(const layout& form, std::size_t count) {
    return std::to_string(count) + (count == 1 ? " field" : " fields") +
           (form.header ? " where the header has " : " where the first line has ") +
           std::to_string(form.names.size()) + " (fields split at " + delimiter_name(form.delimiter) +
           ": --delimiter sets another)";
}

struct first_cells {
    std::vector<std::optional<std::string>> cell;  // first cell after the first line that is not a gap
    std::vector<std::size_t> line;
    // Tells a header with no rows under it, which is an error, from rows that hold only gaps.
    bool second_row = false;
    std::size_t first_row_line = 0;  // the first line after the first, if any
};

}  // namespace

// --- lines

text_lines::text_lines(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {
    // The first line end decides for the whole text. A CR followed by anything but LF, or ending
    // the text, means CR-only; CR LF counts as LF, and clean_line removes the CR later.
    const std::size_t end = text_.find_first_of("\r\n");
    cr_only_ = end != std::string_view::npos && text_[end] == '\r' && (end + 1 >= text_.size() || text_[end + 1] != '\n');
}

bool text_lines::next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    // find gives npos for a last line without a line end, and min turns that into the end of the
    // text. After a final line end at_ equals the size, so no extra empty line is returned.
    const std::size_t end = std::min(text_.find(cr_only_ ? '\r' : '\n', at_), text_.size());
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
}

void text_lines::read_range(std::uint64_t begin, std::uint64_t end, std::string& out) {
    out.assign(text_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

file_lines::file_lines(std::FILE* file, std::string name, std::size_t buffer_size)
    : file_(file), name_(std::move(name)), buffer_(std::max<std::size_t>(buffer_size, 1)) {
    // The first line end decides: a lone CR means CR-only line ends.
    rewind();
    int c = 0;
    // Reads no further than the first line end, then starts again from the top.
    while ((c = std::getc(file_)) != EOF && c != '\r' && c != '\n') {
    }
    // The same rule as in text_lines: a CR at the very end of the file is followed by EOF, which
    // is not LF, and so means CR-only.
    if (c == '\r') cr_only_ = std::getc(file_) != '\n';
    rewind();
}

bool file_lines::fill() {
    // Once the end has been reached no more reads are tried until rewind clears the flag.
    if (done_) return false;
    at_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (end_ > 0) return true;
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and without
    // it a failing read would pass for a shorter file.
    if (std::ferror(file_))
        throw input_error("read", "cannot read " + name_ + ": " + std::strerror(errno));
    done_ = true;
    return false;
}

bool file_lines::next(std::string_view& line) {
    // A line that lies whole in the buffer is returned as a view into it without copying; one that
    // crosses a refill is gathered in line_. Either way the view is good only until the next call
    // that reads or rewinds.
    line_.clear();
    bool any = false;
    const char end_char = cr_only_ ? '\r' : '\n';
    while (true) {
        // At the end of the file a last line without a line end is still returned, since any is
        // then true. Its position grows by its length alone, there being no line end to count.
        if (at_ == end_ && !fill()) {
            line = line_;
            position_ += line_.size();
            return any;
        }
        any = true;
        const char* start = buffer_.data() + at_;
        const auto* newline = static_cast<const char*>(std::memchr(start, end_char, end_ - at_));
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
        // Keeps position_ at the byte where the next line starts, which read_series records as row
        // starts. For "ab\r\n" the line is "ab\r", so it grows by 3 + 1 = 4.
        position_ += line.size() + 1;
        return true;
    }
}

void file_lines::rewind() {
    // The buffer, the position and the end flag are reset below together with the file; leaving
    // one out would mix old bytes or offsets into the next pass.
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        throw input_error("read", "cannot read " + name_ + " again: " + std::strerror(errno));
    std::clearerr(file_);
    at_ = end_ = 0;
    position_ = 0;
    done_ = false;
}

void file_lines::read_range(std::uint64_t begin, std::uint64_t end, std::string& out) {
    out.resize(static_cast<std::size_t>(end - begin));
#if defined(_WIN32)
    // A 64-bit seek, because long, which fseek takes, has 32 bits on Windows and could not reach
    // past 2 GiB.
    const int sought = _fseeki64(file_, static_cast<__int64>(begin), SEEK_SET);
#else
    const int sought = fseeko(file_, static_cast<off_t>(begin), SEEK_SET);
#endif
    if (sought != 0 ||
        std::fread(out.data(), 1, out.size(), file_) != out.size())
        throw input_error("read", "cannot read " + name_ + " again: " + std::strerror(errno));
    // The file now stands somewhere other than position_ says, so the buffer is dropped and next
    // returns false until rewind is called.
    at_ = end_ = 0;
    done_ = true;
}

// --- cells

bool is_gap(std::string_view cell) {
    cell = trim(cell);
    // The longest form has four characters, and none starts with a digit, so most prices leave
    // here without a comparison.
    if (cell.size() > 4 || (!cell.empty() && is_digit(cell.front()))) return false;
    static constexpr std::string_view forms[] = {"", "-", "na", "n/a", "#n/a", "null", "nan", "-nan", "+nan"};
    return std::any_of(std::begin(forms), std::end(forms),
                       [&](std::string_view g) { return equal_ignoring_case(cell, g); });
}

// value is written only when the result is number; for the other kinds it keeps what the caller
// put there.
cell_kind read_cell(std::string_view cell, bool decimal_comma, float& value) {
    cell = trim(cell);
    if (is_gap(cell)) return cell_kind::gap;
    // Plain digits, point, sign and exponent (the common case) go straight
    // to from_chars, which reads that syntax as the slow path would.
    const bool plain = !decimal_comma && !cell.empty() && cell.front() != '+' &&
                       std::all_of(cell.begin(), cell.end(), [](char c) {
                           return is_digit(c) || c == '.' || c == '-' || c == 'e' || c == 'E';
                       });
    std::string digits;
    if (plain) {
        digits.assign(cell);
    } else if (!normalise_number(cell, decimal_comma, digits)) {
        return cell_kind::not_a_number;
    }
    if (digits == "inf" || digits == "-inf") {
        // An infinity spelled out is a number, while digits too large for a float, such as 1e39,
        // are out_of_range.
        value = digits.front() == '-' ? -std::numeric_limits<float>::infinity()
                                      : std::numeric_limits<float>::infinity();
        return cell_kind::number;
    }
    const char* last = digits.data() + digits.size();
    float v = 0.0f;
    const auto [ptr, ec] = std::from_chars(digits.data(), last, v);
    // Tested before ec: from_chars stops at the first character that doesn't fit, so "1-2" ends
    // early and is not a number, and neither is an oversized number with text after it.
    if (ptr != last) return cell_kind::not_a_number;
    if (ec == std::errc::result_out_of_range) {
        // Below half the smallest subnormal the value rounds to a signed
        // zero; only a magnitude beyond the largest float is an error.
        const double magnitude = std::fabs(std::strtod(digits.c_str(), nullptr));
        // A value from_chars finds out of range is either huge or tiny, so 1.0 separates the two.
        // 1e39 is refused; 1e-60 becomes zero with its sign kept.
        if (magnitude >= 1.0) return cell_kind::out_of_range;
        v = digits.front() == '-' ? -0.0f : 0.0f;
    } else if (ec != std::errc()) {
        return cell_kind::not_a_number;
    }
    value = v;
    return cell_kind::number;
}

// Makes cell text fit for a one-line message: control and stray bytes are shown as \xNN, quotes
// and backslashes are escaped, and "..." marks a cut after 40 characters. A whole UTF-8 sequence
// or an escape counts as one character.
std::string quote_cell(std::string_view cell) {
    std::string out(1, '"');
    std::size_t characters = 0, i = 0;
    while (i < cell.size() && characters < 40) {
        const auto c = static_cast<unsigned char>(cell[i]);
        std::size_t length = 1;
        if (c >= 0xC2 && c <= 0xF4) {
            length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // A sequence cut short by the end of the cell or broken by a wrong byte sets length to
            // 1, which ends the loop and sends the lead byte to the \xNN branch.
            for (std::size_t k = 1; k < length; ++k)
                if (i + k >= cell.size() || (static_cast<unsigned char>(cell[i + k]) & 0xC0) != 0x80) length = 1;
        }
        if (length > 1) {
            out.append(cell.substr(i, length));
        } else if (c < 0x20 || c == 0x7F || c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
        i += length;
        ++characters;
    }
    if (i < cell.size()) out += "...";
    out += '"';
    return out;
}

// Returns the number of fields on this line. The vector is reused from line to line and never
// shrinks, so entries from that count on are leftovers of longer lines and must not be read. A
// quoted field has to close on its own line.
std::size_t split_fields(std::string_view line, char delimiter, std::vector<std::string>& fields,
                         const std::string& source, std::size_t line_number) {
    const auto where = [&](std::size_t column, const char* what) {
        return input_error("quote",
                           source + ", line " + std::to_string(line_number) + ": column " +
                               std::to_string(column) + ": " + what,
                           line_number);
    };
    const auto blank = [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); };
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        if (fields.size() <= count) fields.emplace_back();
        std::string& field = fields[count];
        field.clear();
        // Kept because the blanks skipped next only serve to find an opening quote; an unquoted
        // field is taken from here with its leading blanks.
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
        // The end is tested before the delimiter is stepped over, so "a," goes round once more and
        // yields a second, empty field.
        if (i >= line.size()) return count;
        ++i;  // the delimiter
    }
}

std::string describe_column(const layout& form, std::size_t c) {
    return "column " + std::to_string(c + 1) + (form.header ? " (" + quote_cell(form.names[c]) + ")" : "");
}

std::string iso_time(std::int64_t ms) {
    // Rounds down so that times before 1970 fall on the right day: ms = -1 gives day -1 and rest
    // 86399999, printed as 1969-12-31T23:59:59.999Z.
    const std::int64_t day = (ms >= 0 ? ms : ms - 86399999) / 86400000;
    std::int64_t rest = ms - day * 86400000;
    // civil_from_days
    const std::int64_t z = day + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Undoes days_from_civil. Day 0 gives era 4 and doe 135080, then yoe = (135080 - 92 + 3 - 0) /
    // 365 = 369, doy = 306, mp = 10, d = 1 and m = 1. January and February belong to the following
    // year, hence y = 369 + 1600 + 1 = 1970.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                  static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    return buffer;
}

// --- the layout

layout find_layout(line_source& lines, const settings& s) {
    // Works in stages that depend on each other: the first line with content, the delimiter, a
    // look ahead at the rows, the header, the group, date and price columns, and last the decimal
    // mark. It reads only as far as it needs to find a value for each column and leaves the source
    // rewound.
    lines.rewind();
    layout form;
    form.line_end = lines.cr_only() ? "\r" : "\n";
    std::string_view line;
    std::size_t n = 0;
    bool found = false;
    while (!found && lines.next(line)) {
        if (n == 0) {
            check_encoding(lines, line);
            form.byte_order_mark = line.substr(0, 3) == "\xEF\xBB\xBF";
            if (!lines.cr_only() && !line.empty() && line.back() == '\r') form.line_end = "\r\n";
        }
        line = clean_line(line, ++n);
        // Comment lines are passed over only until the first line with content; after that a line
        // starting with the comment character is read as a row.
        found = !trim(line).empty() && (s.comment == 0 || line.front() != s.comment);
        if (!found) check_text(lines, line, n);
    }
    if (!found)
        throw input_error("empty", lines.name() + (n == 0 ? ": no input: it is empty"
                                                          : ": no input: only blank and comment lines"));
    check_text(lines, line, n);
    const std::size_t first_line = n;
    form.leading_lines = n - 1;
    // A copy, since the view is overwritten as soon as the look ahead reads on.
    const std::string first(line);
    form.delimiter = detect_delimiter(first, s);
    // Without this check "Date,Close" would pass as one column under --decimal-comma, because
    // detect_delimiter leaves the comma out.
    if (s.decimal_comma && s.delimiter == 0 && count_unquoted(first, form.delimiter) == 0 &&
        count_unquoted(first, ',') > 0)
        fail(lines, n, "column",
             "the first line splits at ',' only, which --decimal-comma leaves to the numbers (a decimal comma "
             "is read in files delimited by ';', tab or '|')");
    std::vector<std::string> fields;
    const std::size_t count = split_fields(first, form.delimiter, fields, lines.name(), n);
    // split_fields reports the count but leaves the vector at least that long, so it is cut to
    // size here.
    fields.resize(count);

    // The first cell of each column after the first line that is not a gap.
    first_cells later;
    later.cell.resize(count);
    later.line.resize(count);
    {
        std::vector<std::string> row;
        // The number of columns still without a value. The look ahead stops when it reaches 0,
        // usually after a row or two, but a column of gaps alone makes it read to the end.
        std::size_t open = count;
        while (open > 0 && lines.next(line)) {
            line = clean_line(line, ++n);
            // Where there are several columns a blank line has no cells to offer; whether it is an
            // error is decided in read_series, which knows if rows follow.
            if (is_blank(line, form.delimiter) && count > 1) continue;
            if (!later.second_row) {
                later.second_row = true;
                later.first_row_line = n;
                check_text(lines, line, n);
            }
            std::size_t got = 0;
            try {
                got = split_fields(line, form.delimiter, row, lines.name(), n);
            } catch (const input_error&) {
                break;  // left for read_series to report
            }
            // A row of another width can't be matched to columns, so the search stops with what it
            // has and read_series reports the row.
            if (got != count) break;
            for (std::size_t c = 0; c < count; ++c) {
                if (later.cell[c] || is_gap(row[c])) continue;
                later.cell[c] = std::string(trim(row[c]));
                later.line[c] = n;
                --open;
            }
        }
    }

    // Header or not.
    if (s.header == header_choice::detect) {
        // A header when a text field stands over something else than text:
        // a number, a date, or nothing (no rows, only gaps, a bad row).
        form.header = false;
        // "Date,Close" over "2024-01-02,100" is a header, since text stands over a date and a
        // number. A first line "2024-01-02,100" holds no text field and is a row.
        for (std::size_t c = 0; c < count; ++c)
            if (kind_of(fields[c], form.delimiter) == field_kind::text &&
                (!later.cell[c] || kind_of(*later.cell[c], form.delimiter) != field_kind::text))
                form.header = true;
    } else {
        form.header = s.header == header_choice::yes;
    }
    // The first value of each column in the rows.
    std::vector<std::optional<std::string>> first_value = later.cell;
    std::vector<std::size_t> first_value_line = later.line;
    if (form.header) {
        for (const auto& f : fields) form.names.emplace_back(trim(f));
        form.header_text = first;
        form.lines_before_rows = first_line;
    } else {
        for (std::size_t c = 0; c < count; ++c) {
            form.names.push_back(count == 1 ? "value" : "column" + std::to_string(c + 1));
            // Without a header the first line's own cells come before those found further down,
            // unless they are gaps.
            if (!is_gap(fields[c])) {
                first_value[c] = std::string(trim(fields[c]));
                first_value_line[c] = first_line;
            }
        }
        for (const auto& name : form.names)
            form.header_text += (form.header_text.empty() ? "" : std::string(1, form.delimiter)) + name;
        form.lines_before_rows = first_line - 1;
    }
    // Without a header the first line is a row, so there is at least one.
    const bool any_row = !form.header || later.second_row;
    if (!any_row) throw input_error("empty", lines.name() + ": a header and no rows");

    // The group, the date and the price columns.
    if (!s.group_by.empty()) form.group = find_column(lines, first_line, form, s.group_by, "--group-by");
    std::optional<std::size_t> given_column;
    if (!s.column.empty()) given_column = find_column(lines, first_line, form, s.column, "--column");
    // Keeps the search for a date away from columns already given. An optional that holds nothing
    // compares unequal to any index, so options not given exclude no column.
    const auto free = [&](std::size_t c) { return form.group != c && given_column != c; };
    // Nothing to do: form.date stays empty, which makes read_series take the rows in file order
    // without checking times.
    if (s.date == "none") {
    } else if (!s.date.empty()) {
        form.date = find_column(lines, first_line, form, s.date, "--date");
    } else {
        for (std::size_t c = 0; c < count && !form.date; ++c) {
            if (!free(c)) continue;
            if ((form.header && named_as_date(form.names[c])) ||
                (first_value[c] && date_shape(*first_value[c]) != shape::none))
                form.date = c;
        }
    }
    if (form.date) {
        const std::size_t c = *form.date;
        // Eight digits may as well be a volume, so they are read as a date only when the option or
        // the header name says so.
        const bool named = !s.date.empty() || (form.header && named_as_date(form.names[c]));
        // The form is taken from one cell and then holds for the whole column, so a column of gaps
        // can't serve as the date.
        if (!first_value[c]) fail(lines, first_line, "date", describe_column(form, c) + " holds no dates");
        const std::string& cell = *first_value[c];
        const std::size_t at = first_value_line[c];
        form.date_line = at;
        const std::string none_hint = " (--date none reads the rows in file order)";
        switch (date_shape(cell)) {
            case shape::iso: form.dates = date_form::iso; break;
            case shape::slash: form.dates = date_form::us; break;
            case shape::dot: form.dates = date_form::european; break;
            case shape::dash_year_last:
                fail(lines, at, "ambiguous-date",
                     describe_column(form, c) + ": " + quote_cell(cell) +
                         " has the year last after a dash (DD-MM-YYYY or MM-DD-YYYY?), which is not guessed" +
                         none_hint);
            case shape::none: {
                float v = 0.0f;
                if (all_digits(cell) && cell.size() == 8 && named) {
                    form.dates = date_form::compact;
                } else if (read_cell(cell, false, v) == cell_kind::number) {
                    fail(lines, at, "numeric-date",
                         describe_column(form, c) + ": " + quote_cell(cell) +
                             " is a plain number, not a date: give --date none to read the rows in file order");
                } else {
                    fail(lines, at, "date",
                         describe_column(form, c) + ": " + quote_cell(cell) +
                             " is not a date in a form read (YYYY-MM-DD[THH:MM:SS], MM/DD/YYYY, DD.MM.YYYY, "
                             "YYYYMMDD)" + none_hint);
                }
            }
        }
    }
    const auto usable = [&](std::size_t c) { return form.group != c && form.date != c; };
    if (given_column) {
        form.column = *given_column;
    } else {
        std::optional<std::size_t> chosen;
        // Two rounds, so that a column named close wins over an adjusted close even when the
        // latter stands further left.
        for (auto wanted : {std::initializer_list<std::string_view>{"close"},
                            std::initializer_list<std::string_view>{"adj close", "adjclose", "adj_close"}}) {
            for (std::size_t c = 0; c < count && !chosen && form.header; ++c)
                if (usable(c) && named_one_of(form.names[c], wanted)) chosen = c;
        }
        // A lone column is taken without asking whether it holds numbers; a bad cell is reported
        // by read_series with its line.
        if (!chosen && count == 1) chosen = 0;
        if (!chosen) {
            std::vector<std::size_t> numeric;
            for (std::size_t c = 0; c < count; ++c)
                if (usable(c) && first_value[c] && kind_of(*first_value[c], form.delimiter) == field_kind::number)
                    numeric.push_back(c);
            const std::string listed = (form.header ? "the header has " : "the columns are ") + join_names(form.names);
            if (numeric.empty())
                fail(lines, first_line, "column", "no column of numbers to compute on; " + listed + ": give --column");
            if (numeric.size() > 1) {
                std::vector<std::string> candidates;
                for (std::size_t c : numeric) candidates.push_back(form.names[c]);
                fail(lines, first_line, "column",
                     "several columns hold numbers (" + join_names(candidates) +
                         ") and none is named close or adj close: give --column");
            }
            chosen = numeric.front();
        }
        form.column = *chosen;
    }
    // Checked after the choice because a column given with --column skips the usable test, and so
    // does the lone column.
    if (form.group && *form.group == form.column)
        fail(lines, first_line, "column", "--group-by names the column of prices, " + describe_column(form, form.column));
    if (form.date && *form.date == form.column)
        fail(lines, first_line, "column", "--date names the column of prices, " + describe_column(form, form.column));

    // The decimal mark.
    if (s.decimal_comma || form.delimiter == ',') {
        form.decimal_comma = s.decimal_comma;
    } else if (const auto& cell = first_value[form.column]) {
        const std::size_t comma = cell->rfind(','), point = cell->rfind('.');
        // The mark furthest right is the decimal one: "1.234,56" has its comma at 5 after the
        // point at 1, so the comma is decimal, while in "1,234.5" it is not. A comma with no
        // point, as in "1,5", is decimal too.
        form.decimal_comma = comma != std::string::npos && (point == std::string::npos || comma > point);
    }
    // This column changes no values; it serves the hint and the warning about several series mixed
    // in one file.
    if (!form.group && form.header)
        for (std::size_t c = 0; c < count && !form.ticker; ++c)
            if (c != form.column && named_one_of(form.names[c], {"ticker", "symbol", "ric", "isin", "instrument"}))
                form.ticker = c;
    lines.rewind();
    return form;
}

bool price_series::any_reversed() const {
    return std::any_of(groups.begin(), groups.end(), [](const group_extent& g) { return g.reversed; });
}

price_series read_series(line_source& lines, const layout& form, const settings& s) {
    // Reads the prices in one pass, handing each row to take, which checks it and throws at the
    // first one that breaks a rule. Afterwards the values of each group are in time order, though
    // the groups stay in file order.
    lines.rewind();
    price_series out;
    std::string_view line;
    std::size_t n = 0;
    while (n < form.lines_before_rows && lines.next(line)) ++n;

    std::vector<std::string> fields;
    std::string group;
    std::size_t group_last_line = 0;
    std::unordered_map<std::string, std::size_t> ended;  // group value -> its last line
    // The order of the current group's dates.
    int direction = 0;
    std::int64_t previous_time = 0;
    std::string previous_date;
    std::size_t previous_line = 0, trend_line = 0;
    // A falling order shows only at a group's second row, so the start of the first is kept until
    // then.
    std::uint64_t group_first_start = 0;
    std::vector<std::int64_t> times;
    // A ticker-like column that changes.
    std::string ticker_first;
    std::size_t ticker_changed = 0;
    std::string ticker_next;
    // Whether a --decimal-comma hint would read every price so far.
    bool comma_reads_all = !form.decimal_comma && form.delimiter != ',';

    const auto ticker_hint = [&]() -> std::string {
        if (!form.ticker || ticker_changed == 0) return "";
        return "; " + describe_column(form, *form.ticker) + " changes at line " + std::to_string(ticker_changed) +
               ": give --group-by " + option_value(bare_name(form.names[*form.ticker])) + " for one series each";
    };
    // Turns a newest-first group round in place at the tail of the vectors, so it must run before
    // the next group adds anything. values and rows are used separately because skipped gaps have
    // a time but no value.
    const auto end_group = [&] {
        if (out.groups.empty()) return;
        auto& g = out.groups.back();
        g.reversed = direction < 0;
        if (g.reversed) {
            std::reverse(out.values.end() - static_cast<std::ptrdiff_t>(g.values), out.values.end());
            if (s.keep_times) std::reverse(times.end() - static_cast<std::ptrdiff_t>(g.rows), times.end());
        }
    };
    const auto start_group = [&](std::string_view key) {
        // First, because it still needs the old group's direction, which is reset below.
        // previous_line = 0 means no earlier date, so a new group may start at any time and run
        // either way.
        end_group();
        out.groups.emplace_back();
        out.groups.back().first_row = out.rows;
        out.groups.back().key.assign(key);
        direction = 0;
        previous_line = 0;
    };

    const auto take = [&](std::size_t line_number, std::size_t count, std::uint64_t start) {
        // Has to come before any field is looked up by column: on a short row the fields beyond
        // count are missing or left from an earlier line.
        if (count != form.names.size()) fail(lines, line_number, "ragged", field_count_message(form, count));
        if (form.group) {
            const std::string_view key = trim(fields[*form.group]);
            // The test for no groups is needed because group starts empty and would equal an empty
            // first key.
            if (out.groups.empty() || key != group) {
                // Groups must be contiguous: for keys A, A, B, A the last row finds A among the
                // ended ones and fails. Otherwise the values of one series would lie in two
                // places.
                if (!out.groups.empty()) ended.emplace(group, group_last_line);
                if (const auto it = ended.find(std::string(key)); it != ended.end())
                    fail(lines, line_number, "group",
                         describe_column(form, *form.group) + ": group " + quote_cell(key) +
                             " again, after other rows; its rows ended at line " + std::to_string(it->second) +
                             " (rows of one group must be together)");
                group.assign(key);
                start_group(key);
            }
        } else if (out.groups.empty()) {
            start_group("");
        }
        if (form.ticker) {
            const std::string_view key = trim(fields[*form.ticker]);
            if (out.rows == 0) ticker_first.assign(key);
            else if (ticker_changed == 0 && key != ticker_first) {
                ticker_changed = line_number;
                ticker_next.assign(key);
            }
        }
        if (form.date) {
            const std::string& cell = fields[*form.date];
            const auto where = [&] { return describe_column(form, *form.date) + ": "; };
            if (trim(cell).empty()) fail(lines, line_number, "date", where() + "an empty date");
            std::int64_t t = 0;
            const date_result got = read_date(cell, form.dates, t);
            if (got != date_result::ok) {
                const shape sh = date_shape(cell);
                // Chooses the message: 02/30/2024 in a slash column has the right shape and is
                // simply not a date, whereas 2024-02-28 there is pointed to the line that set the
                // form.
                const bool same_form = form.dates == date_form::compact
                                           ? all_digits(trim(cell))
                                           : sh == (form.dates == date_form::iso  ? shape::iso
                                                    : form.dates == date_form::us ? shape::slash
                                                                                  : shape::dot);
                if (!same_form)
                    fail(lines, line_number, "date",
                         where() + quote_cell(trim(cell)) + " is not in the form of line " +
                             std::to_string(form.date_line) + "'s date");
                if (got == date_result::day_first)
                    fail(lines, line_number, "ambiguous-date",
                         where() + quote_cell(trim(cell)) +
                             " reads day first (DD/MM/YYYY), which is not guessed: slash dates are read as "
                             "MM/DD/YYYY (--date none reads the rows in file order)");
                if (got == date_result::two_digit_year)
                    fail(lines, line_number, "ambiguous-date",
                         where() + quote_cell(trim(cell)) +
                             " has a two-digit year, which is not guessed (--date none reads the rows in file order)");
                fail(lines, line_number, "date", where() + quote_cell(trim(cell)) + " is not a date");
            }
            if (previous_line != 0) {
                const auto here = [&] { return where() + quote_cell(trim(cell)); };
                // Two rows at one time have no order between them, and often mean two series in
                // one file, hence the ticker hint.
                if (t == previous_time)
                    fail(lines, line_number, "order",
                         here() + " again (as at line " + std::to_string(previous_line) +
                             "): two rows at one time" + ticker_hint());
                const int step = t > previous_time ? 1 : -1;
                // The second row of a group sets its direction and the later ones must keep it.
                // trend_line remembers the row where the run began for the message.
                if (direction == 0) {
                    direction = step;
                    trend_line = previous_line;
                } else if (step != direction) {
                    fail(lines, line_number, "order",
                         here() + " after " + quote_cell(previous_date) + " at line " + std::to_string(previous_line) +
                             ", where the dates had been " + (direction > 0 ? "rising" : "falling") +
                             " since line " + std::to_string(trend_line) +
                             ": the rows are neither in time order nor newest first (sort them by date" +
                             (ticker_hint().empty() ? ")" : ")" + ticker_hint()));
                }
            }
            previous_time = t;
            previous_date.assign(trim(cell));
            previous_line = line_number;
            if (s.keep_times) times.push_back(t);
            // Where the rows start, from the first group whose dates fall on.
            if (out.groups.back().rows == 0) group_first_start = start;
            // Offsets are recorded from the first group that falls, and from then on for all rows,
            // rising groups included. Entry r belongs to row offsets_from + r. A file whose dates
            // only rise stores none and is played back by plain reading.
            if (out.row_starts.empty() && direction < 0) {
                // The group's first row, before this one.
                out.offsets_from = out.groups.back().first_row;
                out.row_starts.push_back(group_first_start);
            }
            if (!out.row_starts.empty()) out.row_starts.push_back(start);
        } else if (s.keep_times) {
            // Without dates the row number stands in for the time, counting skipped gaps too.
            times.push_back(static_cast<std::int64_t>(out.rows));
        }
        const std::string& cell = fields[form.column];
        float value = 0.0f;
        bool keep = true;
        switch (read_cell(cell, form.decimal_comma, value)) {
            case cell_kind::number:
                if (comma_reads_all) {
                    float v = 0.0f;
                    // The hint to give --decimal-comma is only useful if it would not break an
                    // earlier price. After "1.5" it is off for good, since with a decimal comma
                    // that reads as badly grouped thousands.
                    comma_reads_all = read_cell(cell, true, v) == cell_kind::number;
                }
                break;
            case cell_kind::gap:
                if (s.gap_policy == gaps::error)
                    fail(lines, line_number, "gap",
                         describe_column(form, form.column) + ": " +
                             (trim(cell).empty() ? std::string("an empty cell") : quote_cell(trim(cell))) +
                             " is a gap, which --gaps error refuses");
                if (s.gap_policy == gaps::skip) {
                    if (out.gap_rows++ == 0) out.first_gap_line = line_number;
                    // The row still counts in rows and times but adds no value, so the two totals
                    // differ under this policy.
                    keep = false;
                    break;
                }
                // The gap keeps its place as a NaN, so values and rows stay in step.
                value = std::numeric_limits<float>::quiet_NaN();
                break;
            case cell_kind::not_a_number: {
                float v = 0.0f;
                const bool hint = comma_reads_all && read_cell(cell, true, v) == cell_kind::number;
                fail(lines, line_number, "number",
                     describe_column(form, form.column) + ": " + quote_cell(trim(cell)) + " is not a number" +
                         (hint ? " (for a decimal comma give --decimal-comma)" : ""));
            }
            case cell_kind::out_of_range:
                fail(lines, line_number, "number",
                     describe_column(form, form.column) + ": " + quote_cell(trim(cell)) +
                         " is beyond the float range");
        }
        if (keep) {
            // The indicators take the count as an int, and each group is a series of its own, so
            // the limit is per group.
            if (out.groups.back().values == static_cast<std::size_t>(INT_MAX))
                fail(lines, line_number, "number", "more rows than the indicators take (2^31 - 1)");
            out.values.push_back(value);
            ++out.groups.back().values;
        }
        ++out.groups.back().rows;
        ++out.rows;
        out.last_line = group_last_line = line_number;
    };

    std::size_t pending = 0, pending_first = 0;
    std::uint64_t pending_start = 0;
    while (true) {
        // Taken before the line is read, while the position is still where that line starts.
        const std::uint64_t start = lines.position();
        if (!lines.next(line)) break;
        line = clean_line(line, ++n);
        if (is_blank(line, form.delimiter)) {
            // Blank lines are held back, because only a later row shows whether they lie inside
            // the data or at its end.
            if (pending++ == 0) {
                pending_first = n;
                pending_start = start;
            }
            continue;
        }
        // A row follows, so the blank lines were inside: each is taken as one empty field under
        // its own line number. In a file of one column that is a gap; with more columns it fails
        // as ragged. This must precede split_fields below, which fills the same vector.
        for (; pending > 0; --pending) {
            fields.resize(std::max<std::size_t>(fields.size(), 1));
            fields[0].clear();
            take(pending_first++, 1, pending_start);
        }
        take(n, split_fields(line, form.delimiter, fields, lines.name(), n), start);
        // Moved on only after a real row, so blank lines at the end lie outside the range the
        // cursor reads.
        out.rows_end = lines.position();
    }
    if (out.rows == 0) throw input_error("empty", lines.name() + ": no rows");
    // start_group closes only the group before it, so the last one is turned round here.
    end_group();
    if (s.keep_times) out.times = std::move(times);
    if (!out.any_reversed()) {
        out.row_starts.clear();
        out.row_starts.shrink_to_fit();
    }
    // Only a warning: if mixed series have dates they often fail earlier on order, and what
    // arrives here can be read as one series.
    if (ticker_changed != 0 && !form.date) {
        out.warning_kind = "tickers";
        out.warning = lines.name() + ": " + describe_column(form, *form.ticker) + " changes at line " +
                      std::to_string(ticker_changed) + " (" + quote_cell(ticker_first) + " to " +
                      quote_cell(ticker_next) + "): the rows are read as one series; give --group-by " +
                      option_value(bare_name(form.names[*form.ticker])) + " for one series each";
    } else if (ticker_changed != 0) {
        out.warning_kind = "tickers";
        out.warning = lines.name() + ": " + describe_column(form, *form.ticker) + " changes at line " +
                      std::to_string(ticker_changed) + " (" + quote_cell(ticker_first) + " to " +
                      quote_cell(ticker_next) + "), yet the dates run one way: the rows are read as one series; "
                      "give --group-by " + option_value(bare_name(form.names[*form.ticker])) +
                      " for one series each";
    }
    return out;
}

// --- writing the rows again

row_cursor::row_cursor(line_source& lines, const layout& form, const settings& s, const price_series& read)
    : lines_(lines), form_(form), settings_(s), read_(read) {
    // read_series has left the source at its end, so the cursor goes back and passes the lines
    // before the rows again.
    lines_.rewind();
    std::string_view line;
    while (line_number_ < form_.lines_before_rows && lines_.next(line)) ++line_number_;
}

bool row_cursor::next_in_file_order(std::string_view& line) {
    // last_line is the last row, which keeps blank lines at the end from being returned.
    if (line_number_ >= read_.last_line) return false;
    ++emitted_;
    // read_series saw this line, so its absence means the input is no longer the same.
    if (!lines_.next(line)) throw input_error("read", lines_.name() + " changed while it was read");
    line = clean_line(line, ++line_number_);
    return true;
}

// Rows of reversed groups from the last back; a block of up to 1 MiB of
// them read at once.
bool row_cursor::next_by_offsets(std::string_view& line) {
    while (group_index_ < read_.groups.size() && step_ >= read_.groups[group_index_].rows) {
        ++group_index_;
        step_ = 0;
    }
    if (group_index_ >= read_.groups.size()) return false;
    const auto& g = read_.groups[group_index_];
    // Rows counted from the first one with a recorded start.
    const auto& starts = read_.row_starts;
    // A row ends where the next one starts, and the last at rows_end.
    const auto end_of = [&](std::size_t r) { return r + 1 < starts.size() ? starts[r + 1] : read_.rows_end; };
    const std::size_t first_row = g.first_row - read_.offsets_from;
    // With first_row = 0 and 3 rows, steps 0, 1, 2 give rows 2, 1, 0 in a reversed group and 0, 1,
    // 2 in a rising one.
    const std::size_t r = g.reversed ? first_row + g.rows - 1 - step_ : first_row + step_;
    // The block grows in the direction of travel, backwards for a reversed group, so the rows
    // asked for next are already in it. The wanted row is always included, even when it alone is
    // longer than the limit.
    if (r < block_first_ || r >= block_end_) {
        constexpr std::uint64_t block = std::uint64_t(1) << 20;
        std::size_t first = r, end = r + 1;
        if (g.reversed) {
            while (first > first_row && end_of(r) - starts[first - 1] <= block) --first;
        } else {
            while (end < first_row + g.rows && end_of(end) - starts[r] <= block) ++end;
        }
        lines_.read_range(starts[first], end_of(end - 1), block_);
        block_first_ = first;
        block_end_ = end;
    }
    const std::uint64_t base = starts[block_first_];
    line = std::string_view(block_).substr(static_cast<std::size_t>(starts[r] - base),
                                           static_cast<std::size_t>(end_of(r) - starts[r]));
    const char end_char = lines_.cr_only() ? '\r' : '\n';
    // The last row of a file may have no line end, so it is removed only if present.
    if (!line.empty() && line.back() == end_char) line.remove_suffix(1);
    line = clean_line(line, 0);
    line_number_ = r;  // only to tell the rows apart
    ++step_;
    return true;
}

// Gives the rows oldest first within each group, the order in which read_series stored the values.
// r.text points into a buffer that the next call reuses.
bool row_cursor::next(row& r) {
    std::string_view line;
    // In file order up to the first group whose dates fall, then by offsets.
    const bool by_offsets = !read_.row_starts.empty() && emitted_ >= read_.offsets_from;
    bool new_group = false;
    if (by_offsets) {
        // On the first use of offsets the groups already returned in file order are passed over;
        // the loop stops at the first falling group.
        if (!offsets_started_) {
            offsets_started_ = true;
            while (group_index_ < read_.groups.size() && read_.groups[group_index_].first_row < read_.offsets_from)
                ++group_index_;
            step_ = 0;
        }
        // Worked out before next_by_offsets, which moves step_ on. A step at or past the group's
        // rows means the call is about to enter the next group.
        new_group = group_index_ < read_.groups.size() &&
                    (step_ == 0 || step_ >= read_.groups[group_index_].rows);
        if (!next_by_offsets(line)) return false;
    } else if (!next_in_file_order(line)) {
        return false;
    }
    const auto changed = [&] { return input_error("read", lines_.name() + " changed while it was read"); };
    std::size_t count = 1;
    // A blank line among the rows is one empty field, as read_series counted it.
    if (is_blank(line, form_.delimiter)) {
        fields_.resize(std::max<std::size_t>(fields_.size(), 1));
        fields_[0].clear();
    } else {
        count = split_fields(line, form_.delimiter, fields_, lines_.name(), line_number_);
    }
    if (count != form_.names.size()) throw changed();
    r.text = line;
    // Marks rows that have no value in the series, so that the caller can keep the two in step.
    r.gap = settings_.gap_policy == gaps::skip && is_gap(fields_[form_.column]);
    r.new_group = false;
    if (form_.group) {
        if (by_offsets) {
            r.new_group = new_group;
        } else {
            const std::string_view key = trim(fields_[*form_.group]);
            // started_ covers a first group whose key is empty and so equals the initial group_.
            r.new_group = !started_ || key != group_;
            group_.assign(key);
        }
    }
    started_ = true;
    return true;
}

}  // namespace zarn::csv
