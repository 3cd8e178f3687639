/*
 * Turns delimited text into the values, times and extra columns of one or more series, and
 * afterwards hands the same rows back for writing. find_layout reads ahead to settle the
 * delimiter, header, column roles and date form, then rewinds. read_series goes through the rows
 * by that layout and checks field counts, grouping and date order. row_cursor makes a further pass
 * that depends on the counts and positions read_series recorded, so the three run in that order
 * over one unchanged source with the same settings. Numbers go through read_cell, dates through
 * read_date, and a refusal travels up as false with its kind, message and line in an error.
 */
#include "csv.h"

#include <climits>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "decimal.h"

namespace zarn::csv {
namespace {

// Strips spaces and tabs only; a CR is left for clean_line. The result is a view into the caller's
// bytes and lives no longer than they do. A cell of blanks alone gives an empty view, so callers
// test for that before using front().
std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Changes A to Z and nothing else, whatever the locale, so the bytes of a UTF-8 name pass through
// as they are and letters outside ASCII match only in the same case.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal with three iterators reads as many characters
// from b as a has; without that test a shorter b would be read past its end.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Compares the char itself, so bytes above 0x7F are simply not digits. std::isdigit would need a
// cast to unsigned char before it could be given them.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The empty test matters, since std::all_of is true for an empty range. Callers take true to mean
// that there is at least one digit to convert.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string number(std::size_t n) { return std::to_string(n); }

// A header name as the rules compare it: <CLOSE> is close.
std::string_view bare_name(std::string_view name) {
    name = trim(name);
    // Trimmed a second time, so that "< Close >" also becomes Close. The size test comes first
    // because front() and back() may not be called on an empty name. "<>" gives an empty name.
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>') name = trim(name.substr(1, name.size() - 2));
    return name;
}

// Compares whole names, so "close" is found in "<CLOSE>" or " Close " but not in "Close price".
// The words in the list must be written without angle brackets, as only the header's name loses
// them here.
bool named_one_of(std::string_view name, std::initializer_list<std::string_view> wanted) {
    const std::string_view bare = bare_name(name);
    return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view w) { return equal_ignoring_case(bare, w); });
}

// Decides which columns find_layout takes for dates by name alone. The list differs from that of
// named_as_time: a column named epoch is not picked from here, but its numbers are read as Unix
// time once the date setting names it.
bool named_as_date(std::string_view name) {
    return named_one_of(name, {"date", "time", "datetime", "timestamp", "datum"});
}

// Names under which a column of plain numbers holds Unix time.
bool named_as_time(std::string_view name) {
    return named_one_of(name, {"time", "timestamp", "datetime", "unix", "epoch"});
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
    if (names.size() > 20) out += ", ... (" + number(names.size()) + " in all)";
    return out;
}

// Returns false in every case, so that a caller can report and leave in one statement: return
// set_error(...). A line of 0, the default, stands for an error that belongs to no single line,
// such as an empty input.
bool set_error(error& e, const std::string& kind, std::string message, std::size_t line = 0) {
    e.kind = kind;
    e.message = std::move(message);
    e.line = line;
    return false;
}

bool fail(error& e, const line_source& lines, std::size_t line, const char* kind, const std::string& what) {
    return set_error(e, kind, lines.name() + ", line " + number(line) + ": " + what, line);
}

// A failed source's error, if any, into e; false either way.
bool source_failed(const line_source& lines, error& e) {
    if (const error* f = lines.failure()) e = *f;
    return false;
}

// A line as the rows see it: no byte order mark on line 1, no CR at the end.
std::string_view clean_line(std::string_view line, std::size_t number) {
    // The mark is dropped only for number 1, so callers must pass the line's place in the file,
    // counted from 1. Just one CR is removed; a second one would stay in the last field.
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Only spaces, and tabs unless they split fields: such lines at the end
// are dropped, inside they are one empty field.
bool is_blank(std::string_view line, char delimiter) {
    // True for an empty line as well, since std::all_of holds for an empty range. With tab as the
    // delimiter a line of two tabs is not blank but a row of three empty fields.
    return std::all_of(line.begin(), line.end(),
                       [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); });
}

// Counts c outside double quotes. A doubled quote inside a quoted field switches the state twice
// and so leaves it as it was: in "a,""b"",c",d only the last comma counts, giving 1.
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
    const bool comma = s.decimal == decimal_mark::comma;
    // The answer when no candidate occurs in the line, as in a file of one column. With a decimal
    // comma the ',' is left out altogether, because 1,5;2,5 would otherwise count as many commas
    // as a real delimiter might have.
    char best = comma ? ';' : ',';
    std::size_t best_count = 0;
    for (char c : {'\t', ';', '|', ','}) {
        if (c == ',' && comma) continue;
        const std::size_t n = count_unquoted(line, c);
        // Strictly greater, so that on equal counts the earlier candidate stays: a;b,c has one of
        // each and is split at ';'. The order of the list above is therefore part of the rule.
        if (n > best_count) {
            best = c;
            best_count = n;
        }
    }
    return best;
}

// A control byte other than tab and CR (LF ends lines): its index, or npos.
std::size_t control_byte(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Without the cast, bytes above 0x7F would be negative where char is signed and would pass
        // the test for being under 0x20, so that UTF-8 text would be refused as binary.
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return i;
    }
    return std::string_view::npos;
}

// Gives "0x" and two digits for any byte, 7 as 0x07. quote_cell relies on this width when it cuts
// off the first two characters.
std::string hex_byte(unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "0x";
    out += digits[c >> 4];
    out += digits[c & 15];
    return out;
}

// The index at counts from 0, the message from 1, in bytes and not in UTF-8 characters. The
// parameter number hides the function of that name, hence csv::number.
bool binary_at(error& e, const std::string& name, std::string_view line, std::size_t at, std::size_t number) {
    return set_error(e, "binary",
                     name + ", line " + csv::number(number) + ": not text: byte " +
                         hex_byte(static_cast<unsigned char>(line[at])) + " at character " + csv::number(at + 1),
                     number);
}

// True when the line holds no control byte; otherwise e is filled in and the result is false, as
// for the other checks. Called on the first line of content, any skipped ahead of it, and the
// first one after.
bool check_text(error& e, const line_source& lines, std::string_view line, std::size_t number) {
    const std::size_t at = control_byte(line);
    return at == std::string_view::npos || binary_at(e, lines.name(), line, at, number);
}

// A name as an option value for the shell.
std::string shell_word(std::string_view name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return is_letter(c) || is_digit(c) || c == '_' || c == '-' || c == '.' || c == '/' || c == ':' || c == '%';
    });
    if (plain) return std::string(name);
    std::string out = "'";
    // Nothing can be escaped within single quotes in a POSIX shell, so a quote closes the string,
    // adds \' and opens it again: it's becomes 'it'\''s'. An empty name comes out as ''.
    for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// --- numbers

struct number_parts {
    // parse_number lets d.digits refer to this array, so the two belong together: a copied
    // number_parts would still refer to the digits of the one it was copied from. The value is the
    // digits as a whole number times ten to d.exponent.
    char digits[kept_digits];
    decimal_digits d;
};

// The digits and exponent of a number cell (trimmed, not a gap) with the
// given decimal mark: digits with thousands separators grouped by three (a
// first group of one to three digits, not starting with 0), or plain
// digits; an optional fraction; an optional exponent. false when the cell
// is no such number. inf is told apart by the caller.
bool parse_number(std::string_view s, bool decimal_comma, number_parts& out) {
    const char mark = decimal_comma ? ',' : '.';
    const char separator = decimal_comma ? '.' : ',';
    decimal_digits& d = out.d;
    d = decimal_digits{};
    d.digits = out.digits;
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
    std::size_t whole = 0, fraction = 0, group = 0;
    bool grouped = false;
    const auto add = [&](char c, bool after_mark) {
        // A zero before the first other digit is not stored; after the mark it only lowers the
        // exponent. For 0.0025 the two zeros after the mark bring it to -2, then 2 and 5 are
        // stored and bring it to -4: 25 times ten to -4.
        if (d.count == 0 && c == '0') {
            if (after_mark) --d.exponent;
            return;
        }
        // Once the array is full a digit is dropped but not forgotten. One other than 0 sets more,
        // which tells that the value lies above the kept digits, and one before the mark raises
        // the exponent to keep the magnitude. A dropped digit after the mark changes no exponent.
        if (d.count < kept_digits) {
            out.digits[d.count++] = c;
            if (after_mark) --d.exponent;
        } else {
            if (c != '0') d.more = true;
            if (!after_mark) ++d.exponent;
        }
    };
    const std::size_t start = i;
    while (i < n) {
        const char c = s[i];
        if (is_digit(c)) {
            add(c, false);
            ++whole;
            ++group;
            ++i;
        } else if (c == separator) {
            // The first separator needs one to three digits before it and no leading 0; each later
            // one needs exactly three since the last. So 1,234,567 passes and 0,123 or 1234,567
            // does not. The length of the last group is only known after the loop.
            if (grouped ? group != 3 : (group == 0 || group > 3 || s[start] == '0')) return false;
            grouped = true;
            group = 0;
            ++i;
            // A digit has to follow the separator, so "1,234," and "1,,234" are refused here.
            if (i >= n || !is_digit(s[i])) return false;
        } else {
            break;
        }
    }
    // Checks the group that no separator closed, before a fraction may begin: 12,34 and 1,23.5 end
    // here.
    if (grouped && group != 3) return false;
    if (i < n && s[i] == mark) {
        ++i;
        while (i < n && is_digit(s[i])) {
            // Separators are not accepted after the mark. In 1.234,5 read with a decimal point the
            // loop stops at the comma, and the test that all characters were used refuses the
            // cell.
            add(s[i++], true);
            ++fraction;
        }
    }
    // Digits on one side of the mark are enough: "5." and ".5" are numbers, while a lone "." or
    // "+" is not.
    if (whole == 0 && fraction == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (i >= n) return false;
        // Stops growing once it has reached 100000000, so it stays below ten to the ninth however
        // many digits follow. The remaining digits are still stepped over, and the cell counts as
        // a number with a huge exponent.
        std::int64_t e = 0;
        for (; i < n && is_digit(s[i]); ++i)
            if (e < 100000000) e = e * 10 + (s[i] - '0');
        d.exponent += negative ? -e : e;
    }
    if (i != n) return false;
    // Moves trailing zeros into the exponent, so that equal values get equal digits: 1500 and
    // 1.5e3 both end as 15 with exponent 2. A zero has no digits left and a count of 0.
    while (d.count > 0 && out.digits[d.count - 1] == '0') {
        --d.count;
        ++d.exponent;
    }
    return true;
}

// Copies the bytes, since reading an integer through a float pointer would break the language's
// aliasing rules.
float from_bits(std::uint32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A plain whole number of at most 15 digits as an exact double, else NaN.
double whole_number(std::string_view cell) {
    cell = trim(cell);
    // Fifteen digits stay below 2^53, up to which a double holds each whole number exactly. A
    // float would not do for counts: 16777217 would become 16777216. Signs, separators and
    // fractions give NaN, and read_series then tries read_cell.
    if (cell.empty() || cell.size() > 15 || !all_digits(cell)) return std::numeric_limits<double>::quiet_NaN();
    std::int64_t v = 0;
    for (char c : cell) v = v * 10 + (c - '0');
    return static_cast<double>(v);
}

// --- dates

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counts the year from March, so that a leap day is the last day of its year and shifts no
    // later month. January and February belong to the year before. The date must have passed
    // valid_day for the result to mean anything.
    y -= m <= 2;
    // Rounds down for negative years too, where plain division would round towards zero and make
    // yoe negative.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080. Then 4 *
    // 146097 + 135080 is 719468, and the subtraction gives day 0. iso_time goes the same way back,
    // so the constants of both must agree.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month is checked before it is used as an index. A month or day still at -1, the mark of
// parse_with_format for one not set, is refused here. 1900 has no 29 February, 2000 has one.
bool valid_day(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads min ... max digits as a number.
bool take_digits(std::string_view& s, std::size_t min, std::size_t max, int& value) {
    std::size_t n = 0;
    // Takes digits greedily but no more than max: "1234" with a max of 2 gives 12 and leaves "34"
    // for the next step. With fewer than min digits s is left as it was, though value has been
    // overwritten.
    value = 0;
    while (n < s.size() && n < max && is_digit(s[n])) value = value * 10 + (s[n++] - '0');
    if (n < min) return false;
    s.remove_prefix(n);
    return true;
}

// Only looks ahead and takes nothing from s. Callers use it to judge the full length of a number
// before they read it.
std::size_t digit_run(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && is_digit(s[n])) ++n;
    return n;
}

// On false nothing was taken, so callers may ignore the result where a character is optional, such
// as the colon within an offset.
bool take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Tabs are not taken. The count is returned so that a caller can insist on at least one space or
// accept none.
std::size_t take_spaces(std::string_view& s) {
    std::size_t n = 0;
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
        ++n;
    }
    return n;
}

// Gives an empty word when s does not begin with a letter; month_of and weekday refuse that by
// their length test.
std::string_view take_word(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && is_letter(s[n])) ++n;
    const std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    return w;
}

// 1 ... 12 for an English month name or its abbreviation, any case; 0 else.
int month_of(std::string_view w) {
    static constexpr std::string_view names[] = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
    if (w.size() < 3) return 0;
    for (int m = 0; m < 12; ++m) {
        const std::string_view full = names[m];
        // Takes the full name or its first three letters, and nothing in between: jan and january
        // give 1, janu gives 0. The four letters sept are the one exception, at index 8.
        if (equal_ignoring_case(w, full) || equal_ignoring_case(w, full.substr(0, 3)) ||
            (m == 8 && equal_ignoring_case(w, "sept")))
            return m + 1;
    }
    return 0;
}

// Tells only whether the word is a weekday. Both callers then drop it without comparing it with
// the date, so a wrong weekday goes unnoticed.
bool weekday(std::string_view w) {
    static constexpr std::string_view names[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
                                                 "sunday"};
    if (w.size() < 3) return false;
    return std::any_of(std::begin(names), std::end(names), [&](std::string_view full) {
        return equal_ignoring_case(w, full) || equal_ignoring_case(w, full.substr(0, 3));
    });
}

// Of these only ok is a date. digits is a cell of digits alone, which needs the column's name or
// size to be judged; impossible has a known form but no such calendar day. day_first,
// two_digit_year and dash_year_last are readable in more than one way, and choose_form turns each
// into a message naming the option that settles it.
enum class date_result { ok, bad, impossible, day_first, two_digit_year, dash_year_last, fine_fraction, digits };

// H:MM[:SS[.f]] (the hour of at least hour_min digits), then optionally
// AM or PM after blanks (am_pm): ms within the day.
date_result read_clock(std::string_view& s, std::size_t hour_min, bool am_pm, std::int64_t& ms) {
    // Moves s forward as parts are read and does not put it back on failure, so callers must give
    // up then. ms is written only when the result is ok.
    int hour = 0, m = 0, sec = 0, millis = 0;
    if (!take_digits(s, hour_min, 2, hour) || !take(s, ':') || !take_digits(s, 2, 2, m)) return date_result::bad;
    if (take(s, ':')) {
        if (!take_digits(s, 2, 2, sec)) return date_result::bad;
        if (take(s, '.')) {
            const std::size_t n = digit_run(s);
            if (n == 0) return date_result::bad;
            if (n > 3) return date_result::fine_fraction;
            // Pads to three digits, so that .5 is 500 ms and .05 is 50 ms.
            for (std::size_t i = 0; i < 3; ++i) millis = millis * 10 + (i < n ? s[i] - '0' : 0);
            s.remove_prefix(n);
        }
    }
    if (am_pm) {
        // Looks for AM or PM on a copy. If another word follows the blanks, s still stands before
        // them and the caller sees text left over, which it refuses.
        std::string_view t = s;
        if (take_spaces(t) > 0) {
            const std::string_view w = take_word(t);
            const bool pm = equal_ignoring_case(w, "PM");
            if (pm || equal_ignoring_case(w, "AM")) {
                if (hour < 1 || hour > 12) return date_result::bad;
                // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. The check for 1 to 12 above
                // must come first, or 13 PM would pass as 1 PM.
                hour = hour % 12 + (pm ? 12 : 0);
                s = t;
            }
        }
    }
    if (hour > 23 || m > 59 || sec > 59) return date_result::bad;
    ms = ((hour * 60 + m) * 60 + sec) * std::int64_t(1000) + millis;
    return date_result::ok;
}

// A time-of-day cell of its own: a clock, or HHMMSS.
date_result read_time_cell(std::string_view cell, std::int64_t& ms) {
    std::string_view s = trim(cell);
    if (s.size() == 6 && all_digits(s)) {
        // Six digits are read by position: 093000 is 9:30, or 34200000 ms. The leading zero is
        // needed, since 93000 has five digits, goes on to read_clock and fails there for want of a
        // colon.
        const int h = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[2] - '0') * 10 + (s[3] - '0'),
                  sec = (s[4] - '0') * 10 + (s[5] - '0');
        if (h > 23 || m > 59 || sec > 59) return date_result::bad;
        ms = ((h * 60 + m) * 60 + sec) * std::int64_t(1000);
        return date_result::ok;
    }
    const date_result r = read_clock(s, 1, true, ms);
    // A clock with something after it is refused; any other failure, such as a fraction too fine,
    // is passed on as it is so that the message can name it.
    return r == date_result::ok && !s.empty() ? date_result::bad : r;
}

bool is_time_cell(std::string_view cell, bool named) {
    std::int64_t ms = 0;
    const std::string_view s = trim(cell);
    // Without a fitting column name a colon is required. Otherwise a column of six-digit numbers
    // such as 101500 would be taken for times of day.
    if (!named && s.find(':') == std::string_view::npos) return false;
    return read_time_cell(s, ms) == date_result::ok;
}

// What parse_date found in one cell. k and separator are compared with those of the column, so
// they are filled in before the checks that may refuse a date. clock is in ms and can be negative
// or beyond a day once an offset is taken off; has_time is also true for a written 00:00.
struct parsed_date {
    date_form::kind k = date_form::kind::none;
    char separator = 0;
    int y = 0, m = 0, d = 0;
    std::int64_t clock = 0;
    bool has_time = false;
    std::string suggestion;  // a --date-format for a two-digit year
};

// The clock after a date (one or more spaces, or T for ISO), then an
// offset for ISO: ms added to the date.
date_result read_suffix(std::string_view& s, bool iso, parsed_date& p) {
    if (s.empty()) return date_result::ok;
    if (iso) {
        if (!take(s, 'T') && !take(s, ' ')) return date_result::bad;
    } else if (take_spaces(s) == 0) {
        return date_result::bad;
    }
    // ISO dates need a two-digit hour and take no AM or PM; the other forms allow one digit and
    // both words. An empty rest was accepted above as a date without a time.
    const date_result r = read_clock(s, iso ? 2 : 1, !iso, p.clock);
    if (r != date_result::ok) return r;
    p.has_time = true;
    if (iso && !s.empty()) {
        if (take(s, 'Z')) {
        } else if (s.front() == '+' || s.front() == '-') {
            const int sign = s.front() == '-' ? -1 : 1;
            s.remove_prefix(1);
            int oh = 0, om = 0;
            if (!take_digits(s, 2, 2, oh)) return date_result::bad;
            if (!s.empty()) {
                take(s, ':');
                if (!take_digits(s, 2, 2, om)) return date_result::bad;
            }
            if (oh > 23 || om > 59) return date_result::bad;
            // The offset is subtracted to reach UTC. For 2024-01-02T01:00+02:00 the clock becomes
            // 3600000 - 7200000 = -3600000, which added to the date gives 23:00 on 1 January.
            p.clock -= sign * (oh * 60 + om) * std::int64_t(60000);
        }
    }
    return s.empty() ? date_result::ok : date_result::bad;
}

// The year of a month-name or numeric date: four digits, or two (refused
// as ambiguous, with the format that would read it).
date_result take_year(std::string_view& s, int& y) {
    // Looks at the whole run of digits first, so 20245 is refused rather than read as 2024 with a
    // 5 left over. With two digits nothing is taken and y stays as it was.
    const std::size_t n = digit_run(s);
    if (n == 2) return date_result::two_digit_year;
    if (n != 4 || !take_digits(s, 4, 4, y)) return date_result::bad;
    return date_result::ok;
}

// One separator between the parts of a month-name date: blanks, or one of
// - / . with blanks around, and a comma after the day.
bool take_part_separator(std::string_view& s, bool comma_allowed) {
    // Whenever this returns false, s has not moved: no blank was there and no separator either.
    // parse_date still tries it on a copy, because a separator may be found and the part after it
    // not be a month.
    const std::size_t blanks = take_spaces(s);
    if (comma_allowed && take(s, ',')) {
        take_spaces(s);
        return true;
    }
    if (!s.empty() && (s.front() == '-' || s.front() == '/' || s.front() == '.')) {
        s.remove_prefix(1);
        take_spaces(s);
        return true;
    }
    return blanks > 0;
}

// Any date form the rules read, found from the cell's shape.
date_result parse_date(std::string_view cell, bool day_first, parsed_date& p) {
    using k = date_form::kind;
    std::string_view s = trim(cell);
    // Cleared first, so that nothing of an earlier cell stays behind. On failure p may be partly
    // filled; same_shape makes use of its form then.
    p = parsed_date{};
    if (s.empty()) return date_result::bad;
    if (all_digits(s)) return date_result::digits;
    if (is_letter(s.front())) {
        std::string_view t = s;
        std::string_view w = take_word(t);
        // After a weekday come an optional comma and at least one blank. If a digit follows, the
        // rest is parsed by a single further call, which cannot come back here, and only a day,
        // month name and year are accepted: Tue, 2 Jan 2024 reads, Tue 2024-01-02 does not.
        if (weekday(w)) {
            take(t, ',');
            if (take_spaces(t) == 0) return date_result::bad;
            s = t;
            if (!s.empty() && is_digit(s.front())) return parse_date(s, day_first, p) == date_result::ok &&
                                                                  p.k == k::month_dmy
                                                              ? date_result::ok
                                                              : date_result::bad;
            w = take_word(t);
        }
        p.m = month_of(w);
        if (p.m == 0 || !take_part_separator(t, false) || !take_digits(t, 1, 2, p.d) || !take_part_separator(t, true))
            return date_result::bad;
        p.k = k::month_mdy;
        const date_result y = take_year(t, p.y);
        if (y == date_result::two_digit_year) p.suggestion = "%b %d %y";
        if (y != date_result::ok) return y;
        const date_result r = read_suffix(t, false, p);
        if (r != date_result::ok) return r;
        return valid_day(p.y, p.m, p.d) ? date_result::ok : date_result::impossible;
    }
    if (!is_digit(s.front())) return date_result::bad;
    const std::size_t lead = digit_run(s);
    std::string_view t = s;
    // A year in front. Requiring more than five characters ensures that one is left after the year
    // and its separator, so that t.front() below is valid.
    if (lead == 4 && t.size() > 5 && (t[4] == '-' || t[4] == '/' || t[4] == '.')) {
        const char sep = t[4];
        take_digits(t, 4, 4, p.y);
        t.remove_prefix(1);
        if (sep == '-' && is_letter(t.front())) {
            p.m = month_of(take_word(t));
            if (p.m == 0 || !take(t, '-') || !take_digits(t, 1, 2, p.d)) return date_result::bad;
            p.k = k::month_ymd;
        } else if (sep == '-') {
            // With dashes the month and day need two digits each, so 2024-1-2 is refused, while
            // the forms with a slash or dot below also take one. Those record their separator, so
            // that 2024/01/02 and 2024.01.02 count as different forms in one column.
            if (!take_digits(t, 2, 2, p.m) || !take(t, '-') || !take_digits(t, 2, 2, p.d)) return date_result::bad;
            p.k = k::iso;
        } else {
            if (!take_digits(t, 1, 2, p.m) || !take(t, sep) || !take_digits(t, 1, 2, p.d)) return date_result::bad;
            p.k = k::ymd;
            p.separator = sep;
        }
        const date_result r = read_suffix(t, p.k == k::iso, p);
        if (r != date_result::ok) return r;
        return valid_day(p.y, p.m, p.d) ? date_result::ok : date_result::impossible;
    }
    // From here on the cell starts with a day or a month. At least two characters must follow it,
    // which keeps t.front() and the substr below within the cell.
    if (lead > 2 || t.size() <= lead + 1) return date_result::bad;
    int a = 0;
    take_digits(t, 1, 2, a);
    const char sep = t.front();
    std::string_view after = t.substr(1);
    // D Month YYYY, D-Mon-YYYY, D/Mon/YYYY, D.Mon.YYYY
    {
        std::string_view u = t;
        // Works on the copy u: if no month name follows the separator, t and after are untouched
        // and the cell is tried as a numeric date.
        if (take_part_separator(u, false) && !u.empty() && is_letter(u.front())) {
            p.m = month_of(take_word(u));
            if (p.m == 0 || !take_part_separator(u, true)) return date_result::bad;
            p.d = a;
            p.k = k::month_dmy;
            const date_result y = take_year(u, p.y);
            if (y == date_result::two_digit_year) p.suggestion = sep == ' ' ? "%d %b %y" : std::string("%d") + sep + "%b" + sep + "%y";
            if (y != date_result::ok) return y;
            const date_result r = read_suffix(u, false, p);
            if (r != date_result::ok) return r;
            return valid_day(p.y, p.m, p.d) ? date_result::ok : date_result::impossible;
        }
    }
    if (sep != '/' && sep != '.' && sep != '-') return date_result::bad;
    int b = 0;
    if (!take_digits(after, 1, 2, b) || !take(after, sep)) return date_result::bad;
    p.k = sep == '/' ? k::slash : sep == '.' ? k::dot : k::dash;
    p.separator = sep;
    // Dots mean day first whatever the setting; slashes and dashes follow day_first.
    const bool day_then_month = sep == '.' || day_first;
    const date_result y = take_year(after, p.y);
    if (y == date_result::two_digit_year) {
        const std::string two = std::string(1, sep);
        p.suggestion = day_then_month ? "%d" + two + "%m" + two + "%y" : "%m" + two + "%d" + two + "%y";
        if (sep == '-' && !day_first) p.suggestion = "%d-%m-%y";
    }
    if (y != date_result::ok) return y;
    if (sep == '-' && !day_first) return date_result::dash_year_last;
    if (day_then_month) {
        p.d = a;
        p.m = b;
    } else {
        // 25/12/2024 can only be day first, so it gets a result of its own from which the message
        // can name the option. 25/13/2024 fits neither way and ends as impossible, and 03/04/2024
        // is read as 4 March.
        if (a > 12 && a <= 31 && b <= 12) return date_result::day_first;
        p.m = a;
        p.d = b;
    }
    const date_result r = read_suffix(after, false, p);
    if (r != date_result::ok) return r;
    return valid_day(p.y, p.m, p.d) ? date_result::ok : date_result::impossible;
}

// Midnight UTC of the day, negative before 1970. days_from_civil returns 64 bits, so the product
// is computed in 64 bits as well.
std::int64_t civil_ms(int y, int m, int d) {
    return days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400000;
}

// Refused dates count too, such as 25/12/2024 or one with a two-digit year. The column is then
// still recognised and the user gets the reason. Cells of digits alone do not count, because
// 20240102 might as well be a quantity.
bool looks_like_date(std::string_view cell) {
    parsed_date p;
    const date_result r = parse_date(cell, false, p);
    return r != date_result::bad && r != date_result::digits;
}

// --- dates in a form of strftime codes

enum class format_step { literal, blanks, code };

// Reads cell by the format: ms since 1970 UTC.
date_result parse_with_format(std::string_view format, std::string_view cell, std::int64_t& ms, bool& has_time) {
    std::string_view s = trim(cell);
    // -1 marks what the format has not set. For the month and day valid_day refuses it at the end;
    // check_date_format is the test that a format names a year, a month and a day at all.
    int y = -1, m = -1, d = -1, hour = 0, minute = 0, second = 0, millis = 0;
    int twelve = -1;  // hour of %I
    int pm = -1;
    bool unix_seconds = false;
    std::int64_t unix_value = 0, offset = 0;
    has_time = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char f = format[i];
        // One space in the format stands for any number of spaces and tabs in the cell, none
        // included.
        if (f == ' ') {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            continue;
        }
        if (f != '%') {
            if (!take(s, f)) return date_result::bad;
            continue;
        }
        if (++i >= format.size()) return date_result::bad;
        int v = 0;
        switch (format[i]) {
            case 'Y':
                if (!take_digits(s, 4, 4, y)) return date_result::bad;
                break;
            case 'y':
                if (!take_digits(s, 2, 2, v)) return date_result::bad;
                // 00 to 68 become 2000 to 2068, and 69 to 99 become 1969 to 1999.
                y = v < 69 ? 2000 + v : 1900 + v;
                break;
            case 'm':
                if (!take_digits(s, 1, 2, m)) return date_result::bad;
                break;
            case 'e':
                // %e allows for a day padded with spaces, as in " 2"; the rest is the same as %d.
                take_spaces(s);
                [[fallthrough]];
            case 'd':
                if (!take_digits(s, 1, 2, d)) return date_result::bad;
                break;
            case 'H':
                if (!take_digits(s, 1, 2, hour)) return date_result::bad;
                has_time = true;
                break;
            case 'I':
                if (!take_digits(s, 1, 2, twelve)) return date_result::bad;
                has_time = true;
                break;
            case 'M':
                if (!take_digits(s, 1, 2, minute)) return date_result::bad;
                break;
            case 'S':
                if (!take_digits(s, 1, 2, second)) return date_result::bad;
                break;
            case 'T':
                if (!take_digits(s, 1, 2, hour) || !take(s, ':') || !take_digits(s, 1, 2, minute) || !take(s, ':') ||
                    !take_digits(s, 1, 2, second))
                    return date_result::bad;
                has_time = true;
                break;
            case 'F':
                if (!take_digits(s, 4, 4, y) || !take(s, '-') || !take_digits(s, 1, 2, m) || !take(s, '-') ||
                    !take_digits(s, 1, 2, d))
                    return date_result::bad;
                break;
            case 'f': {
                const std::size_t n = digit_run(s);
                if (n == 0) return date_result::bad;
                // Digits past the third are accepted only as zeros: 123000 is 123 ms, while 1234
                // would lose something and is refused.
                for (std::size_t k = 3; k < n; ++k)
                    if (s[k] != '0') return date_result::fine_fraction;
                for (std::size_t k = 0; k < 3; ++k) millis = millis * 10 + (k < n ? s[k] - '0' : 0);
                s.remove_prefix(n);
                break;
            }
            case 'p': {
                const std::string_view w = take_word(s);
                if (equal_ignoring_case(w, "AM")) pm = 0;
                else if (equal_ignoring_case(w, "PM")) pm = 1;
                else return date_result::bad;
                break;
            }
            case 'b':
            case 'B':
            case 'h':
                m = month_of(take_word(s));
                if (m == 0) return date_result::bad;
                break;
            case 'a':
            case 'A':
                if (!weekday(take_word(s))) return date_result::bad;
                break;
            case 'z': {
                // Z is an offset of zero. Otherwise a sign and two digits are needed, while the
                // colon and the minutes may be absent. +05:30 gives (5 * 60 + 30) * 60000 =
                // 19800000 ms, which the last step subtracts to reach UTC.
                if (take(s, 'Z')) break;
                if (s.empty() || (s.front() != '+' && s.front() != '-')) return date_result::bad;
                const int sign = s.front() == '-' ? -1 : 1;
                s.remove_prefix(1);
                int oh = 0, om = 0;
                if (!take_digits(s, 2, 2, oh)) return date_result::bad;
                take(s, ':');
                if (!s.empty() && is_digit(s.front()) && !take_digits(s, 2, 2, om)) return date_result::bad;
                if (oh > 23 || om > 59) return date_result::bad;
                offset = sign * (oh * 60 + om) * std::int64_t(60000);
                break;
            }
            case 's': {
                bool negative = take(s, '-');
                const std::size_t n = digit_run(s);
                // At most twelve digits, so that the later multiplication by 1000 stays far inside
                // 64 bits.
                if (n == 0 || n > 12) return date_result::bad;
                unix_value = 0;
                for (std::size_t k = 0; k < n; ++k) unix_value = unix_value * 10 + (s[k] - '0');
                if (negative) unix_value = -unix_value;
                s.remove_prefix(n);
                unix_seconds = true;
                has_time = true;
                break;
            }
            case '%':
                if (!take(s, '%')) return date_result::bad;
                break;
            default: return date_result::bad;
        }
    }
    if (!s.empty()) return date_result::bad;
    // %s settles the moment by itself. Date, clock and offset codes in the same format still have
    // to match the cell, but their values are not used; only the milliseconds of %f are added.
    if (unix_seconds) {
        ms = unix_value * 1000 + millis;
        return date_result::ok;
    }
    if (twelve >= 0) {
        if (twelve < 1 || twelve > 12 || pm < 0) return date_result::bad;
        hour = twelve % 12 + (pm == 1 ? 12 : 0);
    }
    // Ranges are checked here in one place, after the whole cell has matched, so the cases above
    // need only count digits.
    if (!valid_day(y, m, d) || hour > 23 || minute > 59 || second > 59) return date_result::bad;
    ms = civil_ms(y, m, d) + ((hour * 60 + minute) * 60 + second) * std::int64_t(1000) + millis - offset;
    return date_result::ok;
}

// Looks for the same codes that set has_time in parse_with_format; the two must be kept alike.
// Stepping over the character after each % keeps "%%H", a percent sign and the letter H, from
// counting as an hour.
bool format_has_time(std::string_view format) {
    for (std::size_t i = 0; i + 1 < format.size(); ++i)
        if (format[i] == '%') {
            const char c = format[++i];
            if (c == 'H' || c == 'I' || c == 'T' || c == 's') return true;
        }
    return false;
}

// --- the date column

// The unit of a column of plain numbers named as a time, by their size:
// seconds from 1973 to 5138 have 9 to 11 digits, milliseconds 12 to 14.
date_form::kind unix_unit(std::string_view digits) {
    if (digits.size() >= 9 && digits.size() <= 11) return date_form::kind::unix_seconds;
    if (digits.size() >= 12 && digits.size() <= 14) return date_form::kind::unix_millis;
    return date_form::kind::none;
}

// One date cell read by the column's form. ms and has_time mean something only when result is ok,
// and suggestion is filled in only for a two-digit year.
struct date_reading {
    date_result result = date_result::bad;
    std::int64_t ms = 0;
    bool has_time = false;
    std::string suggestion;
};

date_reading read_date(std::string_view cell, const date_form& form) {
    date_reading out;
    using k = date_form::kind;
    const std::string_view s = trim(cell);
    switch (form.k) {
        case k::none: return out;
        case k::format: out.result = parse_with_format(form.format, s, out.ms, out.has_time); return out;
        case k::compact: {
            int y = 0, m = 0, d = 0;
            std::string_view t = s;
            // Exactly eight digits that make a real day: 20240102 reads, 20241301 stays bad.
            if (s.size() != 8 || !all_digits(s) || !take_digits(t, 4, 4, y) || !take_digits(t, 2, 2, m) ||
                !take_digits(t, 2, 2, d) || !valid_day(y, m, d))
                return out;
            out.ms = civil_ms(y, m, d);
            out.result = date_result::ok;
            return out;
        }
        case k::unix_seconds:
        case k::unix_millis: {
            // The unit is checked for each cell, not only the first, so a 13-digit value in a
            // column of seconds is refused instead of becoming a date thousands of years away.
            if (!all_digits(s) || unix_unit(s) != form.k) return out;
            std::int64_t v = 0;
            for (char c : s) v = v * 10 + (c - '0');
            out.ms = form.k == k::unix_seconds ? v * 1000 : v;
            out.has_time = true;
            out.result = date_result::ok;
            return out;
        }
        default: break;
    }
    parsed_date p;
    out.result = parse_date(s, form.day_first, p);
    out.suggestion = p.suggestion;
    // The first cell's form binds the column. Where it was 01/02/2024, a cell 2024-01-02 is a date
    // by itself but is refused here, and so is one with another separator.
    if (out.result == date_result::ok && (p.k != form.k || p.separator != form.separator))
        out.result = date_result::bad;
    // Also computed after a failed read, when the parts may be zero; the result then means nothing
    // and callers look at result first.
    out.ms = civil_ms(p.y, p.m, p.d) + p.clock;
    out.has_time = p.has_time;
    return out;
}

// Whether a cell that did not read has the column's shape at all.
bool same_shape(std::string_view cell, const date_form& form) {
    using k = date_form::kind;
    const std::string_view s = trim(cell);
    switch (form.k) {
        case k::compact:
        case k::unix_seconds:
        case k::unix_millis: return all_digits(s);
        case k::format: return true;
        default: break;
    }
    parsed_date p;
    const date_result r = parse_date(s, form.day_first, p);
    // Other refusals still tell the shape, because parse_date sets the form before the check that
    // refuses. So 13/45/2024 in a column of slash dates has the right shape and is reported as not
    // a date, not as being in another form.
    if (r == date_result::bad || r == date_result::digits) return false;
    return p.k == form.k && p.separator == form.separator;
}

std::string form_name(const date_form& f) {
    using k = date_form::kind;
    switch (f.k) {
        case k::unix_seconds: return "Unix seconds";
        case k::unix_millis: return "Unix milliseconds";
        default: return "";
    }
}

const char* forms_read =
    "YYYY-MM-DD[THH:MM:SS], YYYY/MM/DD, YYYY.MM.DD, MM/DD/YYYY, DD.MM.YYYY, YYYYMMDD, Jan 2 2024, 2 Jan 2024, "
    "2024-Jan-02";

// The form of a column's dates from its first one: false with why (the
// message after the cell) and kind when it is refused.
bool choose_form(std::string_view first, bool named, bool time_named, const settings& s, date_form& form,
                 std::string& kind, std::string& why) {
    using k = date_form::kind;
    // How to say "no dates", used by several messages below. When this function returns false,
    // kind and why are both set; when it returns true they are left alone and form is complete.
    const std::string none = s.say(option::date_none, "");
    form = date_form{};
    form.day_first = s.day_first;
    const std::string_view cell = trim(first);
    // A given format decides alone and nothing is guessed from the cell. The first cell is tried
    // at once, so that a wrong format is reported before the rows are read.
    if (!s.date_format.empty()) {
        form.k = k::format;
        form.format = s.date_format;
        std::int64_t ms = 0;
        bool has_time = false;
        if (parse_with_format(form.format, cell, ms, has_time) == date_result::ok) return true;
        kind = "date";
        why = " does not have the form " + s.say(option::date_format, s.date_format) + " gives (" + none +
              " reads the rows in file order)";
        return false;
    }
    parsed_date p;
    switch (parse_date(cell, s.day_first, p)) {
        case date_result::ok:
            form.k = p.k;
            form.separator = p.separator;
            return true;
        case date_result::day_first:
            kind = "ambiguous-date";
            why = " reads day first (DD/MM/YYYY), which is not guessed: slash dates are read as MM/DD/YYYY; give " +
                  s.say(option::day_first, "") + " to read DD/MM/YYYY";
            return false;
        case date_result::two_digit_year:
            kind = "ambiguous-date";
            why = " has a two-digit year, which is not guessed: give " + s.say(option::date_format, p.suggestion) +
                  " if that is its form";
            return false;
        case date_result::dash_year_last:
            kind = "ambiguous-date";
            why = " has the year last after a dash (DD-MM-YYYY or MM-DD-YYYY?), which is not guessed: give " +
                  s.say(option::day_first, "") + " for DD-MM-YYYY, or " + s.say(option::date_format, "%m-%d-%Y") +
                  " for MM-DD-YYYY";
            return false;
        case date_result::fine_fraction:
            kind = "date";
            why = " has a fraction of a second finer than a millisecond";
            return false;
        case date_result::impossible:
            kind = "date";
            why = " is not a date";
            return false;
        case date_result::digits:
            // Digits alone are a date only with support from the column: eight digits where it is
            // named as a date or was given by the user, 9 to 14 where its name speaks of time. The
            // lengths do not overlap, so the order of the two tests does not matter.
            if (cell.size() == 8 && named) {
                form.k = k::compact;
                return true;
            }
            if (time_named && unix_unit(cell) != k::none) {
                form.k = unix_unit(cell);
                return true;
            }
            kind = "numeric-date";
            why = " is a plain number, not a date: give " + none + " to read the rows in file order" +
                  (cell.size() >= 9 && cell.size() <= 11 ? ", or " + s.say(option::date_format, "%s") +
                                                               " for Unix seconds"
                                                         : "");
            return false;
        case date_result::bad: break;
    }
    float v = 0.0f;
    // Catches numbers that are not plain digits, such as 101.25 or -5, which parse_date calls bad.
    // They get the same kind of error as a column of whole numbers instead of a list of date
    // forms.
    if (read_cell(cell, false, v) == cell_kind::number) {
        kind = "numeric-date";
        why = " is a plain number, not a date: give " + none + " to read the rows in file order";
        return false;
    }
    kind = "date";
    why = std::string(" is not a date in a form read (") + forms_read + "): give " +
          s.say(option::date_format, "...") + " with its form, or " + none + " to read the rows in file order";
    return false;
}

// Why a date cell of the column does not read: the message after the cell.
std::string date_refusal(const date_reading& r, std::string_view cell, const date_form& form, std::size_t form_line,
                         const settings& s, std::string& kind) {
    kind = "date";
    if (r.result == date_result::fine_fraction) return " has a fraction of a second finer than a millisecond";
    if (form.k == date_form::kind::format)
        return " does not have the form " + s.say(option::date_format, form.format) + " gives";
    // The shape is looked at before the particular reason. A cell in another form is thus measured
    // against the line that set the form, and only one in the right form is told why it failed.
    if (!same_shape(cell, form)) return " is not in the form of line " + number(form_line) + "'s date";
    if (r.result == date_result::day_first) {
        kind = "ambiguous-date";
        return " reads day first (DD/MM/YYYY), which is not guessed: slash dates are read as MM/DD/YYYY; give " +
               s.say(option::day_first, "") + " to read DD/MM/YYYY";
    }
    if (r.result == date_result::two_digit_year) {
        kind = "ambiguous-date";
        return " has a two-digit year, which is not guessed: give " + s.say(option::date_format, r.suggestion) +
               " if that is its form";
    }
    return " is not a date";
}

enum class field_kind { gap, date, number, text };

// The order decides: a gap such as "-" is neither text nor number. A number too large for a float
// still makes a column of numbers, and the error comes when the value is read. The decimal comma
// is tried only where ',' does not split fields, so 1,5 is a number in a file split at ';'.
field_kind kind_of(std::string_view cell, char delimiter) {
    if (is_gap(cell)) return field_kind::gap;
    if (looks_like_date(cell)) return field_kind::date;
    float v = 0.0f;
    const auto is_number = [](cell_kind k) { return k == cell_kind::number || k == cell_kind::out_of_range; };
    if (is_number(read_cell(cell, false, v))) return field_kind::number;
    if (delimiter != ',' && is_number(read_cell(cell, true, v))) return field_kind::number;
    return field_kind::text;
}

// --- columns

// --column, --date or --group-by: a 1-based index, a name, a name in
// another case, or one without its angle brackets.
bool find_column(error& e, const line_source& lines, std::size_t line_number, const layout& form,
                 const std::string& wanted, option o, const settings& s, std::size_t& out) {
    const auto& names = form.names;
    const std::string what = s.say(o, "");
    // Digits alone are an index counted from 1, even if a column bears such a name.
    if (all_digits(wanted)) {
        std::size_t index = 0;
        // Stops growing once it is past the number of columns, so a long string of digits cannot
        // overflow and wrap round to a valid index.
        for (char c : wanted) index = index > names.size() ? index : index * 10 + static_cast<std::size_t>(c - '0');
        if (index == 0 || index > names.size())
            return fail(e, lines, line_number, "column",
                        "no column " + wanted + ": the input has " + number(names.size()) +
                            (names.size() == 1 ? " column" : " columns") + " (" + what + " takes 1 ... " +
                            number(names.size()) + " or a name)");
        out = index - 1;
        return true;
    }
    // An exact match wins over any looser one, and of several equal names the first is taken.
    for (std::size_t c = 0; c < names.size(); ++c)
        if (names[c] == wanted) {
            out = c;
            return true;
        }
    // First in any letter case, then without angle brackets. A pass must find exactly one column:
    // with Close and <CLOSE> in the header, close is settled by the first pass, while Close and
    // CLOSE together are refused as unclear.
    for (const bool bare : {false, true}) {
        std::vector<std::size_t> loose;
        for (std::size_t c = 0; c < names.size(); ++c)
            if (bare ? equal_ignoring_case(bare_name(names[c]), bare_name(wanted))
                     : equal_ignoring_case(names[c], wanted))
                loose.push_back(c);
        if (loose.size() == 1) {
            out = loose.front();
            return true;
        }
        if (loose.size() > 1)
            return fail(e, lines, line_number, "column",
                        "several columns named " + quote_cell(wanted) +
                            (form.header ? "; the header has " : "; the columns are ") + join_names(names));
    }
    return fail(e, lines, line_number, "column",
                "no column named " + quote_cell(wanted) + (form.header ? "; the header has " : "; the columns are ") +
                    join_names(names));
}

std::string field_count_message(const layout& form, std::size_t count, const settings& s) {
    return number(count) + (count == 1 ? " field" : " fields") +
           (form.header ? " where the header has " : " where the first line has ") + number(form.names.size()) +
           " (fields split at " + delimiter_name(form.delimiter) + ": " + s.say(option::delimiter, "") +
           " sets another)";
}

struct first_cells {
    std::vector<std::optional<std::string>> cell;  // first cell after the first line that is not a gap
    std::vector<std::size_t> line;
    bool second_row = false;
    std::size_t first_row_line = 0;  // the first line after the first, if any
};

// The mark a price cell reads with: both, one, or neither.
struct mark_reading {
    cell_kind point, comma;
    float as_point = 0.0f, as_comma = 0.0f;
    // True when just one of the two marks reads the cell: 1.5 needs the point, since with a
    // decimal comma its dot would have to stand before three digits. ambiguous() is for cells that
    // both read with different results, such as 151,401. A plain 250 is the same either way and is
    // neither.
    bool tells() const { return (point == cell_kind::number) != (comma == cell_kind::number); }
    bool ambiguous() const {
        return point == cell_kind::number && comma == cell_kind::number &&
               std::memcmp(&as_point, &as_comma, sizeof(float)) != 0;
    }
};

mark_reading read_both(std::string_view cell) {
    mark_reading r;
    r.point = read_cell(cell, false, r.as_point);
    r.comma = read_cell(cell, true, r.as_comma);
    return r;
}

}  // namespace

// --- options as the tool spells them

std::string tool_option(option o, std::string_view value) {
    // An empty value gives the bare option, for messages that speak of the option and not of a
    // setting. Having no default lets a compiler warn when an option is added and its case
    // forgotten.
    switch (o) {
        case option::decimal_comma: return "--decimal-comma";
        case option::decimal_point: return "--decimal-point";
        case option::day_first: return "--day-first";
        case option::date_format: return value.empty() ? "--date-format" : "--date-format " + shell_word(value);
        case option::date_none: return "--date none";
        case option::date: return value.empty() ? "--date" : "--date " + shell_word(value);
        case option::column: return value.empty() ? "--column" : "--column " + shell_word(value);
        case option::group_by: return value.empty() ? "--group-by" : "--group-by " + shell_word(value);
        case option::header: return "--header";
        case option::no_header: return "--no-header";
        case option::delimiter: return "--delimiter";
        case option::comment: return "--comment";
        case option::max_line: return "--max-line";
    }
    return "";
}

// Returns an empty string when the format can be used, otherwise the reason. The list of codes
// must match the cases in parse_with_format, which refuses a cell on meeting an unknown code and
// cannot say why.
std::string check_date_format(std::string_view format) {
    bool year = false, month = false, day = false, unix_seconds = false, twelve = false, am_pm = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (++i >= format.size()) return "it ends with a lone %";
        switch (format[i]) {
            case 'Y':
            case 'y': year = true; break;
            case 'm':
            case 'b':
            case 'B':
            case 'h': month = true; break;
            case 'd':
            case 'e': day = true; break;
            case 'F': year = month = day = true; break;
            case 's': unix_seconds = true; break;
            case 'I': twelve = true; break;
            case 'p': am_pm = true; break;
            case 'H':
            case 'M':
            case 'S':
            case 'T':
            case 'f':
            case 'z':
            case 'a':
            case 'A':
            case '%': break;
            default:
                return std::string("%") + format[i] +
                       " is not a code it takes (%Y %y %m %d %e %b %B %H %I %M %S %f %p %z %a %s %T %F %%)";
        }
    }
    // %s fixes the moment by itself, so no year, month or day is needed beside it.
    if (unix_seconds) return "";
    if (!year || !month || !day) return "it needs a year (%Y or %y), a month (%m or %b) and a day (%d)";
    if (twelve != am_pm) return "%I (a 12-hour clock) and %p (AM or PM) go together";
    return "";
}

// --- lines

bool line_source::fail(std::string kind, std::string message, std::size_t line) {
    // The first failure is kept; later ones return false as well but do not overwrite it, so the
    // report names the original cause.
    if (!failed_) {
        failed_ = true;
        error_.kind = std::move(kind);
        error_.message = std::move(message);
        error_.line = line;
    }
    return false;
}

bool line_source::too_long(std::size_t line_number) {
    return fail("long-line",
                name_ + ", line " + number(line_number) + ": a line longer than " + number(max_line_) +
                    " bytes, which is not read as a row (a file that is not CSV?): " +
                    tool_option(option::max_line, "") + " sets a longer bound",
                line_number);
}

// The lines handed out are views into the text, so the caller must keep the text alive while they
// are used.
text_lines::text_lines(std::string_view text, std::string name) : text_(text) {
    name_ = std::move(name);
    head_.assign(text_.substr(0, head_size));
    const std::size_t end = text_.find_first_of("\r\n");
    // The first line end decides for the whole text: a CR without an LF after it means that lines
    // end in CR alone. "a\rb" is such a text, "a\r\nb" is not, and there the CR is left for
    // clean_line.
    cr_only_ = end != std::string_view::npos && text_[end] == '\r' && (end + 1 >= text_.size() || text_[end + 1] != '\n');
}

bool text_lines::next(std::string_view& line) {
    if (failed_ || at_ >= text_.size()) return false;
    // The min turns "not found" into the end of the text, for a last line without a line end. at_
    // then lies one past the end, which the test above accepts; a final line end gives no extra
    // empty line.
    const std::size_t end = std::min(text_.find(cr_only_ ? '\r' : '\n', at_), text_.size());
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    ++lines_read_;
    // The CR of a CR LF pair does not count towards the bound, so a line is judged alike with
    // either line end.
    if (line.size() > max_line_ + (!line.empty() && line.back() == '\r' ? 1 : 0)) return too_long(lines_read_);
    return true;
}

bool text_lines::read_range(std::uint64_t begin, std::uint64_t end, std::string& out) {
    out.assign(text_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
    return true;
}

bool check_start(std::string_view first, const std::string& name, error& e) {
    // Comparing through substr lets a text shorter than the magic bytes simply not match.
    const auto starts = [&](std::string_view magic) { return first.substr(0, magic.size()) == magic; };
    const std::string utf16 = name + ": UTF-16 text, which is not read: convert it to UTF-8 (iconv -f UTF-16 -t UTF-8)";
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) return set_error(e, "utf16", utf16);
    if (starts("\x1F\x8B"))
        return set_error(e, "gzip", name + ": gzip-compressed, which is not read: decompress it first (gunzip -c FILE | zarn)");
    if (starts(std::string_view("PK\x03\x04", 4)))
        return set_error(e, "zip", name + ": a zip archive (such as an .xlsx workbook), which is not read: export the sheet as CSV");
    // UTF-16 without a mark: ASCII with a NUL in every second byte.
    const std::size_t n = std::min<std::size_t>(first.size(), 64) & ~std::size_t(1);
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        // Counts pairs in which just one byte is NUL. "a\0b\0" has NULs in second place in both
        // pairs, so odd reaches n / 2. This has to come before the search for NUL bytes, which
        // would call the same text binary.
        even += first[i] == '\0' && first[i + 1] != '\0';
        odd += first[i + 1] == '\0' && first[i] != '\0';
    }
    if (n >= 4 && (even == n / 2 || odd == n / 2)) return set_error(e, "utf16", utf16);
    // A NUL anywhere in the first block, or a control byte in its first
    // lines (up to the second that is neither blank nor a comment): binary.
    const std::size_t first_lf = first.find_first_of("\r\n");
    const char end = first_lf != std::string_view::npos && first[first_lf] == '\r' &&
                             (first_lf + 1 >= first.size() || first[first_lf + 1] != '\n')
                         ? '\r'
                         : '\n';
    std::size_t line = 1, at = 0, rows = 0;
    while (at < first.size()) {
        std::size_t stop = first.find(end, at);
        if (stop == std::string_view::npos) stop = first.size();
        const std::string_view text = first.substr(at, stop - at);
        // Once two lines of content have passed, only a NUL is looked for, so other control bytes
        // further down do not get the file refused here.
        const std::size_t bad = rows < 2 ? control_byte(text) : text.find('\0');
        if (bad != std::string_view::npos) return binary_at(e, name, text, bad, line);
        if (!trim(text).empty() && text.front() != '#') ++rows;
        at = stop + 1;
        ++line;
    }
    return true;
}

// --- cells

bool is_gap(std::string_view cell) {
    cell = trim(cell);
    // A quick way out for most cells, as no form below is longer than four characters or begins
    // with a digit. A longer form added to the list would need a larger bound here.
    if (cell.size() > 4 || (!cell.empty() && is_digit(cell.front()))) return false;
    static constexpr std::string_view forms[] = {"", "-", "na", "n/a", "#n/a", "null", "nan", "-nan", "+nan"};
    return std::any_of(std::begin(forms), std::end(forms),
                       [&](std::string_view g) { return equal_ignoring_case(cell, g); });
}

cell_kind read_cell(std::string_view cell, bool decimal_comma, float& value) {
    cell = trim(cell);
    if (is_gap(cell)) return cell_kind::gap;
    std::string_view unsigned_part = cell;
    if (!unsigned_part.empty() && (unsigned_part.front() == '+' || unsigned_part.front() == '-'))
        unsigned_part.remove_prefix(1);
    // Infinity counts as a number and is handled here because parse_number takes only digits. nan
    // went out above as a gap. value is written only when the result is number; on other results
    // the caller's value stays.
    if (equal_ignoring_case(unsigned_part, "inf") || equal_ignoring_case(unsigned_part, "infinity")) {
        value = cell.front() == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return cell_kind::number;
    }
    number_parts parts;
    if (!parse_number(cell, decimal_comma, parts)) return cell_kind::not_a_number;
    std::uint32_t bits = 0;
    if (!decimal_to_float_bits(parts.d, bits)) return cell_kind::out_of_range;
    value = from_bits(bits);
    return cell_kind::number;
}

std::string quote_cell(std::string_view cell) {
    // Shows at most 40 characters, a UTF-8 sequence counting as one, and adds "..." if something
    // is left. The result is printable whatever the cell holds.
    std::string out(1, '"');
    std::size_t characters = 0, i = 0;
    while (i < cell.size() && characters < 40) {
        const auto c = static_cast<unsigned char>(cell[i]);
        std::size_t length = 1;
        // The range of bytes that can begin a UTF-8 sequence of two to four bytes. If a following
        // byte is absent or not of the form 10xxxxxx, length falls back to 1, which also ends the
        // loop, and the first byte is written as \xNN.
        if (c >= 0xC2 && c <= 0xF4) {
            length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            for (std::size_t k = 1; k < length; ++k)
                if (i + k >= cell.size() || (static_cast<unsigned char>(cell[i + k]) & 0xC0) != 0x80) length = 1;
        }
        if (length > 1) {
            out.append(cell.substr(i, length));
        } else if (c < 0x20 || c == 0x7F || c >= 0x80) {
            out += "\\x" + hex_byte(c).substr(2);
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

// Returns the number of fields, at least 1, or 0 with e set when the quoting is wrong. Only the
// first that many entries of fields belong to this line; the vector is not shrunk, so that it can
// be used again. The views point into line or scratch and hold until either changes, which the
// next call with the same scratch does.
std::size_t split_fields(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                         std::string& scratch, const std::string& source, std::size_t line_number, error& e) {
    const auto refuse = [&](std::size_t column, const char* what) {
        set_error(e, "quote", source + ", line " + number(line_number) + ": column " + number(column) + ": " + what,
                  line_number);
        return std::size_t(0);
    };
    const auto blank = [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); };
    std::size_t count = 0;
    std::size_t i = 0;
    bool scratch_ready = false;
    while (true) {
        if (fields.size() <= count) fields.emplace_back();
        // Remembers the place before the blanks: an unquoted field keeps them, while blanks around
        // a quoted field are dropped.
        const std::size_t start = i;
        while (i < line.size() && blank(line[i])) ++i;
        if (i < line.size() && line[i] == '"') {
            // The field's text without its quotes, in scratch: reserved once
            // for the whole line, so that earlier views stay valid.
            if (!scratch_ready) {
                scratch.clear();
                scratch.reserve(line.size());
                scratch_ready = true;
            }
            const std::size_t from = scratch.size();
            for (++i;; ++i) {
                if (i >= line.size()) return refuse(count + 1, "quoted field without its closing quote");
                if (line[i] != '"') {
                    // Within quotes everything is text, delimiters included, and a doubled quote
                    // stands for one: "a ""b""" gives a "b". A quote that is not doubled ends the
                    // field.
                    scratch += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    scratch += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            fields[count] = std::string_view(scratch).substr(from);
            while (i < line.size() && blank(line[i])) ++i;
            if (i < line.size() && line[i] != delimiter) return refuse(count + 1, "text after the closing quote");
        } else {
            const std::size_t end = std::min(line.find(delimiter, start), line.size());
            fields[count] = line.substr(start, end - start);
            i = end;
        }
        ++count;
        // Leaves only when a field ends at the end of the line. After a delimiter the loop runs
        // once more, so "a," has two fields, the second empty, and an empty line has one.
        if (i >= line.size()) return count;
        ++i;  // the delimiter
    }
}

std::string describe_column(const layout& form, std::size_t c) {
    return "column " + number(c + 1) + (form.header ? " (" + quote_cell(form.names[c]) + ")" : "");
}

std::string iso_time(std::int64_t ms) {
    // Rounds down, so that times before 1970 get the right day: for -1 the day is -1 and rest is
    // 86399999, giving 1969-12-31T23:59:59.999Z. Plain division would give day 0 and a negative
    // rest.
    const std::int64_t day = (ms >= 0 ? ms : ms - 86399999) / 86400000;
    std::int64_t rest = ms - day * 86400000;
    // civil_from_days
    const std::int64_t z = day + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // The inner year starts in March, so January and February get one more. Day 0 gives era 4, yoe
    // 369, doy 306 and mp 10, hence day 1 of month 1 in 369 + 1600 + 1 = 1970.
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                  static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    return buffer;
}

// --- the layout

bool find_layout(line_source& lines, const settings& s, layout& form, error& e) {
    form = layout{};
    // Set before the first line is read, so that the bound holds for this pass and the later ones.
    lines.set_max_line(s.max_line);
    if (!lines.rewind()) return source_failed(lines, e);
    if (!check_start(lines.head(), lines.name(), e)) return false;
    form.line_end = lines.cr_only() ? "\r" : "\n";
    std::string_view line;
    std::size_t n = 0;
    bool found = false;
    char sep_line = 0;  // the delimiter a first line sep=X gives
    while (!found && lines.next(line)) {
        if (n == 0) {
            // Has to look at the line as it came, since clean_line below removes both the byte
            // order mark and the CR that tell these facts.
            form.byte_order_mark = line.substr(0, 3) == "\xEF\xBB\xBF";
            if (!lines.cr_only() && !line.empty() && line.back() == '\r') form.line_end = "\r\n";
        }
        line = clean_line(line, ++n);
        if (!check_text(e, lines, line, n)) return false;
        if (n == 1 && line.size() == 5 && equal_ignoring_case(line.substr(0, 4), "sep=") && line[4] != '"') {
            sep_line = line[4];
            continue;
        }
        // Comment lines are passed over only until the first line of content; from then on
        // read_series treats a line with the comment sign as a row.
        found = !trim(line).empty() && (s.comment == 0 || line.front() != s.comment);
    }
    if (lines.failure()) return source_failed(lines, e);
    if (!found)
        return set_error(e, "empty",
                         lines.name() + (n == 0 ? ": no input: it is empty" : ": no input: only blank and comment lines"));
    const std::size_t first_line = n;
    form.leading_lines = n - 1;
    // A copy, because reading further lines may overwrite the view. The header's fields point into
    // it and into first_scratch, so both must last until the end of the function.
    const std::string first(line);
    // The setting comes first, then a line sep=X, and only then counting.
    form.delimiter = s.delimiter != 0 ? s.delimiter : sep_line != 0 ? sep_line : detect_delimiter(first, s);
    if (s.decimal == decimal_mark::comma && s.delimiter == 0 && sep_line == 0 &&
        count_unquoted(first, form.delimiter) == 0 && count_unquoted(first, ',') > 0)
        return fail(e, lines, n, "column",
                    "the first line splits at ',' only, which " + s.say(option::decimal_comma, "") +
                        " leaves to the numbers (a decimal comma is read in files delimited by ';', tab or '|')");
    std::vector<std::string_view> fields;
    std::string first_scratch;
    const std::size_t count = split_fields(first, form.delimiter, fields, first_scratch, lines.name(), n, e);
    if (count == 0) return false;
    fields.resize(count);

    // The first cell of each column after the first line that is not a gap.
    first_cells later;
    later.cell.resize(count);
    later.line.resize(count);
    {
        std::vector<std::string_view> row;
        std::string scratch;
        // Errors met while looking ahead are dropped on purpose: the loop stops at such a line,
        // and read_series comes to it again and reports it.
        error ignored;
        // The number of columns still without a value. Reading stops when it reaches 0, usually
        // after a row or two, but a column that holds nothing but gaps makes this pass go through
        // the whole input.
        std::size_t open = count;
        while (open > 0 && lines.next(line)) {
            line = clean_line(line, ++n);
            // In a file of one column a blank line is an empty cell, so there it goes on and
            // counts as a row.
            if (is_blank(line, form.delimiter) && count > 1) continue;
            if (!later.second_row) {
                later.second_row = true;
                later.first_row_line = n;
                if (!check_text(e, lines, line, n)) return false;
            }
            const std::size_t got = split_fields(line, form.delimiter, row, scratch, lines.name(), n, ignored);
            if (got != count) break;  // left for read_series to report
            for (std::size_t c = 0; c < count; ++c) {
                if (later.cell[c] || is_gap(row[c])) continue;
                // Copied, since the views in row do not outlast the next line.
                later.cell[c] = std::string(trim(row[c]));
                later.line[c] = n;
                --open;
            }
        }
        if (lines.failure()) return source_failed(lines, e);
    }

    // Header or not.
    if (s.header == header_choice::detect) {
        // A header when a text field stands over something else than text:
        // a number, a date, or nothing (no rows, only gaps, a bad row).
        form.header = false;
        for (std::size_t c = 0; c < count; ++c)
            if (kind_of(fields[c], form.delimiter) == field_kind::text &&
                (!later.cell[c] || kind_of(*later.cell[c], form.delimiter) != field_kind::text))
                form.header = true;
    } else {
        form.header = s.header == header_choice::yes;
    }
    // The first value of each column in the rows.
    std::vector<std::optional<std::string>> first_value = later.cell;
    // Starts from the values found further down; without a header the first line is a row itself,
    // and its cells that are not gaps take precedence below.
    std::vector<std::size_t> first_value_line = later.line;
    if (form.header) {
        for (const auto& f : fields) form.names.emplace_back(trim(f));
        form.header_text = first;
        form.lines_before_rows = first_line;
    } else {
        for (std::size_t c = 0; c < count; ++c) {
            // Made-up names, so that find_column and the messages work without a header: column2
            // can be given just like a name from the file.
            form.names.push_back(count == 1 ? "value" : "column" + number(c + 1));
            if (!is_gap(fields[c])) {
                first_value[c] = std::string(trim(fields[c]));
                first_value_line[c] = first_line;
            }
        }
        for (const auto& name : form.names)
            form.header_text += (form.header_text.empty() ? "" : std::string(1, form.delimiter)) + name;
        form.lines_before_rows = first_line - 1;
    }
    const bool any_row = !form.header || later.second_row;
    if (!any_row) return set_error(e, "empty", lines.name() + ": a header and no rows");

    // The group, the date and the price columns.
    std::size_t at = 0;
    if (!s.group_by.empty()) {
        if (!find_column(e, lines, first_line, form, s.group_by, option::group_by, s, at)) return false;
        form.group = at;
    }
    std::optional<std::size_t> given_column;
    if (!s.column.empty()) {
        if (!find_column(e, lines, first_line, form, s.column, option::column, s, at)) return false;
        given_column = at;
    }
    // An empty optional differs from each index, so a role that was not given excludes no column.
    const auto free = [&](std::size_t c) { return form.group != c && given_column != c; };
    const auto time_column_at = [&](std::size_t c) {
        // A column named time holding times of day, or a column of H:MM cells.
        const bool named = form.header && named_one_of(form.names[c], {"time"});
        return first_value[c] && is_time_cell(*first_value[c], named);
    };
    if (s.date == "none") {
    } else if (!s.date.empty()) {
        if (!find_column(e, lines, first_line, form, s.date, option::date, s, at)) return false;
        form.date = at;
    } else {
        // The leftmost column wins that is named as a date or whose first value looks like one. A
        // column named time with times of day in it is passed over here, as it can only accompany
        // a date.
        for (std::size_t c = 0; c < count && !form.date; ++c) {
            if (!free(c)) continue;
            const bool named = form.header && named_as_date(form.names[c]);
            if ((named && !time_column_at(c)) || (first_value[c] && looks_like_date(*first_value[c]))) form.date = c;
        }
        // A column named time holding times of day, and no date column.
        for (std::size_t c = 0; c < count && !form.date; ++c)
            if (free(c) && form.header && named_as_date(form.names[c]))
                return fail(e, lines, first_value_line[c] != 0 ? first_value_line[c] : first_line, "date",
                            describe_column(form, c) + ": " + quote_cell(first_value[c] ? *first_value[c] : "") +
                                " is a time of day, and no column holds the dates: give " +
                                s.say(option::date_none, "") + " to read the rows in file order");
    }
    if (form.date) {
        const std::size_t c = *form.date;
        // A column the user gave as the date counts as named, so that eight digits are accepted in
        // it whatever the header says.
        const bool named = !s.date.empty() || (form.header && named_as_date(form.names[c]));
        const bool time_named = form.header && named_as_time(form.names[c]);
        if (!first_value[c])
            return fail(e, lines, first_line, "date", describe_column(form, c) + " holds no dates");
        const std::string& cell = *first_value[c];
        form.date_line = first_value_line[c];
        std::string kind, why;
        if (!choose_form(cell, named, time_named, s, form.dates, kind, why))
            return fail(e, lines, form.date_line, kind.c_str(), describe_column(form, c) + ": " + quote_cell(cell) + why);
        if (!form_name(form.dates).empty())
            form.note = describe_column(form, c) + " read as " + form_name(form.dates) +
                        " (UTC), told from " +
                        (form.dates.k == date_form::kind::unix_seconds ? "milliseconds" : "seconds") +
                        " by their size";
        // A time-of-day column beside a column of dates alone is joined to it.
        const date_reading r = read_date(cell, form.dates);
        // The first date must come without a time, and a given format must have no code for one;
        // otherwise the clock would be added twice.
        const bool dates_alone = r.result == date_result::ok && !r.has_time &&
                                 !(form.dates.k == date_form::kind::format && format_has_time(form.dates.format));
        if (dates_alone) {
            // The right-hand neighbour is tried before the left. For the first column c - 1 wraps
            // round to the largest index, which the test against count drops.
            for (const std::size_t t : {c + 1, c - 1}) {
                if (t >= count || !free(t) || t == c || !time_column_at(t)) continue;
                form.time = t;
                break;
            }
        }
    }
    const auto usable = [&](std::size_t c) { return form.group != c && form.date != c && form.time != c; };
    // Judged by the first value only. A column that turns to text further down is still listed,
    // and the error comes when read_series meets that cell.
    for (std::size_t c = 0; c < count; ++c)
        if (usable(c) && first_value[c] && kind_of(*first_value[c], form.delimiter) == field_kind::number)
            form.numeric.push_back(c);
    if (given_column) {
        form.column = *given_column;
    } else {
        std::optional<std::size_t> chosen;
        // Two rounds, so that a column named close wins over an adjusted one wherever the two
        // stand; within a round the leftmost is taken.
        for (auto wanted : {std::initializer_list<std::string_view>{"close"},
                            std::initializer_list<std::string_view>{"adj close", "adjclose", "adj_close"}}) {
            for (std::size_t c = 0; c < count && !chosen && form.header; ++c)
                if (usable(c) && named_one_of(form.names[c], wanted)) chosen = c;
        }
        // A single column is the price column even if its first value is no number; the error then
        // names the cell and not a lack of columns.
        if (!chosen && count == 1) chosen = 0;
        if (!chosen) {
            const std::string listed = (form.header ? "the header has " : "the columns are ") + join_names(form.names);
            if (form.numeric.empty())
                return fail(e, lines, first_line, "column",
                            "no column of numbers to compute on; " + listed + ": give " + s.say(option::column, ""));
            if (form.numeric.size() > 1) {
                std::vector<std::string> candidates;
                for (std::size_t c : form.numeric) candidates.push_back(form.names[c]);
                return fail(e, lines, first_line, "column",
                            "several columns hold numbers (" + join_names(candidates) +
                                ") and none is named close or adj close: give " + s.say(option::column, ""));
            }
            // Reached only when exactly one column of numbers is left, as none and several were
            // both refused above.
            chosen = form.numeric.front();
        }
        form.column = *chosen;
    }
    if (form.group && *form.group == form.column)
        return fail(e, lines, first_line, "column",
                    s.say(option::group_by, "") + " names the column of prices, " + describe_column(form, form.column));
    if (form.date && *form.date == form.column)
        return fail(e, lines, first_line, "column",
                    s.say(option::date, "") + " names the column of prices, " + describe_column(form, form.column));

    // The decimal mark: given, always a point in a comma file, otherwise
    // told by the prices as they are read.
    if (s.decimal != decimal_mark::detect || form.delimiter == ',') {
        form.decimal_comma = s.decimal == decimal_mark::comma;
        form.decimal_known = true;
    }
    if (!form.group && form.header)
        for (std::size_t c = 0; c < count && !form.ticker; ++c)
            if (c != form.column && named_one_of(form.names[c], {"ticker", "symbol", "ric", "isin", "instrument"}))
                form.ticker = c;
    for (const auto& name : s.extra) {
        std::optional<std::size_t> found_at;
        for (std::size_t c = 0; c < count && !found_at && form.header; ++c)
            if (c != form.column && usable(c) && equal_ignoring_case(bare_name(form.names[c]), bare_name(name)))
                found_at = c;
        // One entry for each requested name, empty if there is no such column, so that the
        // positions in form.extra and s.extra stay the same.
        form.extra.push_back(found_at);
    }
    if (!lines.rewind()) return source_failed(lines, e);
    return true;
}

bool price_series::any_reversed() const {
    return std::any_of(groups.begin(), groups.end(), [](const group_extent& g) { return g.reversed; });
}

bool read_series(line_source& lines, const layout& form, const settings& s, price_series& out, error& e) {
    out = price_series{};
    if (!lines.rewind()) return source_failed(lines, e);
    std::string_view line;
    std::size_t n = 0;
    while (n < form.lines_before_rows && lines.next(line)) ++n;

    std::vector<std::string_view> fields;
    std::string scratch;
    std::string group;
    std::size_t group_last_line = 0;
    // Lets a group that comes back after others be refused with the line where it ended. Groups
    // are stored as ranges of rows, which could not describe scattered ones.
    std::unordered_map<std::string, std::size_t> ended;  // group value -> its last line
    // The order of the current group's dates.
    int direction = 0;
    std::int64_t previous_time = 0;
    std::string previous_date;
    // previous_line is 0 while the current group has no row yet, and no order is checked then.
    // trend_line is where the rise or fall began, for the message alone.
    std::size_t previous_line = 0, trend_line = 0;
    // Where the group's first row starts. Only its second row shows that the dates fall, and by
    // then that place would be lost.
    std::uint64_t group_first_start = 0;
    std::vector<std::int64_t> times;
    // A ticker-like column that changes.
    std::string ticker_first;
    std::size_t ticker_changed = 0;
    std::string ticker_next;
    // The decimal mark: known, or told by the first price that reads one
    // way only. Until then a price that reads both ways (151,401) waits
    // with both values; whether each mark reads every price so far.
    bool mark_known = form.decimal_known;
    bool comma = form.decimal_comma;
    bool point_reads_all = true, comma_reads_all = form.delimiter != ',';
    struct waiting {
        std::size_t index;
        float as_point, as_comma;
    };
    std::vector<waiting> undecided;
    std::size_t first_undecided_line = 0;
    std::string first_undecided_cell;
    struct waiting_extra {
        std::size_t column, index;
        double as_point, as_comma;
    };
    std::vector<waiting_extra> undecided_extra;
    out.extra.resize(form.extra.size());

    const auto ticker_hint = [&]() -> std::string {
        if (!form.ticker || ticker_changed == 0) return "";
        return "; " + describe_column(form, *form.ticker) + " changes at line " + number(ticker_changed) + ": give " +
               s.say(option::group_by, bare_name(form.names[*form.ticker])) + " for one series each";
    };
    // Turns the direction into the group's flag. It must run before direction is cleared for the
    // next group and once more after the last row. A group of one row has direction 0 and counts
    // as not reversed.
    const auto end_group = [&] {
        if (!out.groups.empty()) out.groups.back().reversed = direction < 0;
    };
    const auto start_group = [&](std::string_view key) {
        end_group();
        out.groups.emplace_back();
        out.groups.back().first_row = out.rows;
        out.groups.back().key.assign(key);
        direction = 0;
        previous_line = 0;
    };
    const auto price_error = [&](std::size_t line_number, std::string_view cell, cell_kind k) {
        if (k == cell_kind::out_of_range)
            return fail(e, lines, line_number, "number",
                        describe_column(form, form.column) + ": " + quote_cell(trim(cell)) + " is beyond the float range");
        // A hint only where the other mark reads every price.
        float v = 0.0f;
        std::string hint;
        if (!comma && comma_reads_all && read_cell(cell, true, v) == cell_kind::number)
            hint = " (for a decimal comma give " + s.say(option::decimal_comma, "") + ")";
        if (comma && point_reads_all && !form.decimal_known && read_cell(cell, false, v) == cell_kind::number)
            hint = " (for a decimal point give " + s.say(option::decimal_point, "") + ")";
        return fail(e, lines, line_number, "number",
                    describe_column(form, form.column) + ": " + quote_cell(trim(cell)) + " is not a number" + hint);
    };

    // Handles one row, whose cells the caller has put into fields; start is where its line begins
    // in the source. On false e is set and out is left half filled, so read_series gives up at
    // once. The order of the steps matters: out.rows is raised last and is the index of this row
    // until then.
    const auto take_row = [&](std::size_t line_number, std::size_t count, std::uint64_t start) {
        if (count != form.names.size())
            return fail(e, lines, line_number, "ragged", field_count_message(form, count, s));
        if (form.group) {
            const std::string_view key = trim(fields[*form.group]);
            // The test for no groups yet is needed for a first row with an empty key, which equals
            // the initial value of group.
            if (out.groups.empty() || key != group) {
                if (!out.groups.empty()) ended.emplace(group, group_last_line);
                if (const auto it = ended.find(std::string(key)); it != ended.end())
                    return fail(e, lines, line_number, "group",
                                describe_column(form, *form.group) + ": group " + quote_cell(key) +
                                    " again, after other rows; its rows ended at line " + number(it->second) +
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
            const std::string_view cell = trim(fields[*form.date]);
            const auto where = [&] { return describe_column(form, *form.date) + ": "; };
            if (cell.empty()) return fail(e, lines, line_number, "date", where() + "an empty date");
            const date_reading r = read_date(cell, form.dates);
            if (r.result != date_result::ok) {
                std::string kind;
                const std::string why = date_refusal(r, cell, form.dates, form.date_line, s, kind);
                return fail(e, lines, line_number, kind.c_str(), where() + quote_cell(cell) + why);
            }
            std::int64_t t = r.ms;
            // A time written in the date cell makes the series intraday even at 00:00, while a
            // separate time column does so only with a clock other than zero.
            out.intraday = out.intraday || r.has_time;
            std::string_view time_cell;
            if (form.time) {
                time_cell = trim(fields[*form.time]);
                std::int64_t clock = 0;
                const date_result tr = read_time_cell(time_cell, clock);
                if (tr != date_result::ok)
                    return fail(e, lines, line_number, "date",
                                describe_column(form, *form.time) + ": " + quote_cell(time_cell) +
                                    (tr == date_result::fine_fraction
                                         ? " has a fraction of a second finer than a millisecond"
                                         : " is not a time of day (H:MM, HH:MM:SS or HHMMSS)"));
                t += clock;
                out.intraday = out.intraday || clock != 0;
            }
            if (previous_line != 0) {
                const auto here = [&] {
                    return where() + quote_cell(time_cell.empty() ? std::string(cell)
                                                                  : std::string(cell) + " " + std::string(time_cell));
                };
                if (t == previous_time)
                    return fail(e, lines, line_number, "order",
                                here() + " again (as at line " + number(previous_line) + "): two rows at one time" +
                                    ticker_hint());
                // The first two rows of a group set the direction and each later row must go on
                // the same way. Equal times were refused above, so a step is either up or down.
                const int step = t > previous_time ? 1 : -1;
                if (direction == 0) {
                    direction = step;
                    trend_line = previous_line;
                } else if (step != direction) {
                    return fail(e, lines, line_number, "order",
                                here() + " after " + quote_cell(previous_date) + " at line " + number(previous_line) +
                                    ", where the dates had been " + (direction > 0 ? "rising" : "falling") +
                                    " since line " + number(trend_line) +
                                    ": the rows are neither in time order nor newest first (sort them by date" +
                                    (ticker_hint().empty() ? ")" : ")" + ticker_hint()));
                }
            }
            previous_time = t;
            previous_date.assign(cell);
            if (!time_cell.empty()) previous_date.append(" ").append(time_cell);
            previous_line = line_number;
            if (s.keep_times) times.push_back(t);
            // Where the rows start, from the first group whose dates fall on.
            if (out.groups.back().rows == 0) group_first_start = start;
            // At the second row of the first falling group two starts are stored, that of the row
            // before and this one. Entry i then belongs to row offsets_from + i, through later
            // groups too. After a rising group of three rows, offsets_from is 3 and entry 0 is row
            // 3.
            if (out.row_starts.empty() && direction < 0) {
                // The group's first row, before this one.
                out.offsets_from = out.groups.back().first_row;
                out.row_starts.push_back(group_first_start);
            }
            if (!out.row_starts.empty()) out.row_starts.push_back(start);
        } else if (s.keep_times) {
            // Without dates the row's number, from 0, serves as its time.
            times.push_back(static_cast<std::int64_t>(out.rows));
        }
        const std::string_view cell = fields[form.column];
        float value = 0.0f;
        bool keep = true;
        cell_kind k = cell_kind::not_a_number;
        bool waits = false;
        mark_reading both;
        if (mark_known) {
            k = read_cell(cell, comma, value);
        } else {
            both = read_both(cell);
            // What counts as a gap does not depend on the mark, so one of the two results is
            // enough.
            if (both.point == cell_kind::gap) {
                k = cell_kind::gap;
            } else if (both.ambiguous()) {
                // Stored as read with a decimal point for now; the entry in undecided lets it be
                // replaced later.
                waits = true;
                k = cell_kind::number;
                value = both.as_point;
            } else if (both.tells()) {
                // This price settles the mark for the whole file, and the waiting values are put
                // right in place. If 151,401 came first and 151,5 comes now, only the comma reads
                // the latter, so the earlier value becomes 151.401.
                mark_known = true;
                comma = both.comma == cell_kind::number;
                k = cell_kind::number;
                value = comma ? both.as_comma : both.as_point;
                for (const auto& w : undecided) out.values[w.index] = comma ? w.as_comma : w.as_point;
                for (const auto& w : undecided_extra) out.extra[w.column][w.index] = comma ? w.as_comma : w.as_point;
                undecided.clear();
                undecided_extra.clear();
            } else {
                // Either both marks give the same value, as for 250, which tells nothing, or
                // neither gives one. In that case being out of range under either mark is reported
                // in preference to not being a number.
                k = both.point;
                value = both.as_point;
                if (k != cell_kind::number && both.comma == cell_kind::out_of_range) k = cell_kind::out_of_range;
            }
        }
        switch (k) {
            case cell_kind::number:
                if (point_reads_all || comma_reads_all) {
                    float v = 0.0f;
                    point_reads_all = point_reads_all && read_cell(cell, false, v) == cell_kind::number;
                    comma_reads_all = comma_reads_all && read_cell(cell, true, v) == cell_kind::number;
                }
                break;
            case cell_kind::gap:
                if (out.gap_cells++ == 0) out.first_gap_line = line_number;
                if (s.gap_policy == gaps::error)
                    return fail(e, lines, line_number, "gap",
                                describe_column(form, form.column) + ": " +
                                    (trim(cell).empty() ? std::string("an empty cell") : quote_cell(trim(cell))) +
                                    " is a gap, which --gaps error refuses");
                // The row still counts but adds no value, so a group can have fewer values than
                // rows. Other policies keep the place with a NaN.
                if (s.gap_policy == gaps::skip) {
                    ++out.gap_rows;
                    keep = false;
                    break;
                }
                value = std::numeric_limits<float>::quiet_NaN();
                break;
            case cell_kind::not_a_number:
            case cell_kind::out_of_range: return price_error(line_number, cell, k);
        }
        if (keep) {
            if (out.groups.back().values == static_cast<std::size_t>(INT_MAX))
                return fail(e, lines, line_number, "number", "more rows than the indicators take (2^31 - 1)");
            if (waits) {
                if (undecided.empty() && first_undecided_line == 0) {
                    first_undecided_line = line_number;
                    first_undecided_cell.assign(trim(cell));
                }
                // The index is the size before the value is added, so this must stay ahead of the
                // push_back below.
                undecided.push_back({out.values.size(), both.as_point, both.as_comma});
            }
            out.values.push_back(value);
            ++out.groups.back().values;
        }
        // Other columns as numbers (NaN where not one), by the prices' mark.
        for (std::size_t x = 0; x < form.extra.size(); ++x) {
            if (!form.extra[x]) continue;
            const std::string_view other = fields[*form.extra[x]];
            // Whole numbers are kept exactly, as a float would round large ones; anything else
            // goes through read_cell. One entry is added for each row, skipped gaps included, so
            // these columns run along with the rows and times and not with the values.
            double d = whole_number(other);
            if (d != d) {
                const auto as_double = [&](bool with_comma) {
                    float f = 0.0f;
                    return read_cell(other, with_comma, f) == cell_kind::number
                               ? static_cast<double>(f)
                               : std::numeric_limits<double>::quiet_NaN();
                };
                d = as_double(mark_known && comma);
                if (!mark_known) {
                    // The cell was read with a point. If the comma reads it differently, it waits
                    // like an ambiguous price until a price tells the mark.
                    const double other_way = as_double(true);
                    if (d == d && other_way == other_way && d != other_way)
                        undecided_extra.push_back({x, out.extra[x].size(), d, other_way});
                }
            }
            out.extra[x].push_back(d);
        }
        ++out.groups.back().rows;
        ++out.rows;
        out.last_line = group_last_line = line_number;
        return true;
    };

    std::size_t pending = 0, pending_first = 0;
    std::uint64_t pending_start = 0;
    while (true) {
        const std::uint64_t start = lines.position();
        if (!lines.next(line)) break;
        line = clean_line(line, ++n);
        if (is_blank(line, form.delimiter)) {
            // Blank lines are held back until something follows them. Those between rows then go
            // in as one empty field each, in order, which a file of several columns refuses for
            // its field count; those at the end are dropped.
            if (pending++ == 0) {
                pending_first = n;
                pending_start = start;
            }
            continue;
        }
        for (; pending > 0; --pending) {
            fields.resize(std::max<std::size_t>(fields.size(), 1));
            fields[0] = std::string_view();
            if (!take_row(pending_first++, 1, pending_start)) return false;
        }
        const std::size_t count = split_fields(line, form.delimiter, fields, scratch, lines.name(), n, e);
        if (count == 0 || !take_row(n, count, start)) return false;
        // Moved on only after a real row, so the last row's text ends here and not after trailing
        // blank lines.
        out.rows_end = lines.position();
    }
    if (lines.failure()) return source_failed(lines, e);
    if (out.rows == 0) return set_error(e, "empty", lines.name() + ": no rows");
    // Still filled only if no price in the whole file read with just one mark. Guessing could be
    // wrong by a factor of a thousand, so the file is refused.
    if (!undecided.empty()) {
        // No price told the mark: 151,401 is 151.401 or 151401.
        const std::string& cell = first_undecided_cell;
        // Such a cell has only one kind of mark, so finding a comma is enough to tell which.
        // 151,401 is shown as 151.401 or 151401.
        const char mark = cell.find(',') != std::string::npos ? ',' : '.';
        std::string as_decimal = cell, as_thousands;
        std::replace(as_decimal.begin(), as_decimal.end(), mark, '.');
        for (char c : cell)
            if (c != mark) as_thousands += c;
        return fail(e, lines, first_undecided_line, "ambiguous-decimal",
                    describe_column(form, form.column) + ": " + quote_cell(cell) + " could be " + as_decimal +
                        " or " + as_thousands + " (is the " + (mark == ',' ? "comma" : "point") +
                        " the decimal mark, or between thousands?), and no price of the file tells: give " +
                        s.say(option::decimal_comma, "") + " or " + s.say(option::decimal_point, ""));
    }
    out.decimal_comma = comma;
    end_group();
    // Groups whose dates fall, turned round: values, times and extra columns.
    {
        // Two positions are carried along because gaps that were skipped have a row but no value.
        // Times and extra columns are turned round by rows, prices by values.
        std::size_t value_at = 0, row_at = 0;
        for (const auto& g : out.groups) {
            if (g.reversed) {
                std::reverse(out.values.begin() + static_cast<std::ptrdiff_t>(value_at),
                             out.values.begin() + static_cast<std::ptrdiff_t>(value_at + g.values));
                if (s.keep_times)
                    std::reverse(times.begin() + static_cast<std::ptrdiff_t>(row_at),
                                 times.begin() + static_cast<std::ptrdiff_t>(row_at + g.rows));
                for (auto& x : out.extra)
                    std::reverse(x.begin() + static_cast<std::ptrdiff_t>(row_at),
                                 x.begin() + static_cast<std::ptrdiff_t>(row_at + g.rows));
            }
            value_at += g.values;
            row_at += g.rows;
        }
    }
    if (s.keep_times) out.times = std::move(times);
    if (!out.any_reversed()) {
        out.row_starts.clear();
        out.row_starts.shrink_to_fit();
    }
    if (ticker_changed != 0) {
        out.warning_kind = "tickers";
        out.warning = lines.name() + ": " + describe_column(form, *form.ticker) + " changes at line " +
                      number(ticker_changed) + " (" + quote_cell(ticker_first) + " to " + quote_cell(ticker_next) +
                      (form.date ? "), yet the dates run one way" : ")") +
                      ": the rows are read as one series; give " +
                      s.say(option::group_by, bare_name(form.names[*form.ticker])) + " for one series each";
    }
    return true;
}

// --- writing the rows again

row_cursor::row_cursor(line_source& lines, const layout& form, const settings& s, const price_series& read)
    : lines_(lines), form_(form), settings_(s), read_(read) {}

bool row_cursor::next_in_file_order(std::string_view& line, error& e) {
    // Ends at the last row that was read, so that blank lines after it do not come back as rows.
    if (line_number_ >= read_.last_line) return false;
    // The count of rows handed out in file order; next() compares it with offsets_from to know
    // when to change over to offsets.
    ++emitted_;
    if (!lines_.next(line)) {
        if (lines_.failure()) return source_failed(lines_, e);
        return set_error(e, "read", lines_.name() + " changed while it was read");
    }
    line = clean_line(line, ++line_number_);
    return true;
}

// Rows of reversed groups from the last back; a block of up to 1 MiB of
// them read at once.
bool row_cursor::next_by_offsets(std::string_view& line, error& e) {
    while (group_index_ < read_.groups.size() && step_ >= read_.groups[group_index_].rows) {
        ++group_index_;
        step_ = 0;
    }
    if (group_index_ >= read_.groups.size()) return false;
    const auto& g = read_.groups[group_index_];
    // Rows counted from the first one with a recorded start.
    const auto& starts = read_.row_starts;
    // A row's text runs to the start of the next one; the last row has none after it and ends at
    // rows_end.
    const auto end_of = [&](std::size_t r) { return r + 1 < starts.size() ? starts[r + 1] : read_.rows_end; };
    const std::size_t first_row = g.first_row - read_.offsets_from;
    // A reversed group is taken from its last row back: with four rows, step 0 gives the fourth
    // and step 3 the first.
    const std::size_t r = g.reversed ? first_row + g.rows - 1 - step_ : first_row + step_;
    // The block holds the rows from block_first_ up to but not including block_end_. A new one
    // grows in the direction of reading, back for a reversed group and on for others, and stays
    // within the group. Row r itself is taken even if it alone is larger than the bound.
    if (r < block_first_ || r >= block_end_) {
        constexpr std::uint64_t block = std::uint64_t(1) << 20;
        std::size_t first = r, end = r + 1;
        if (g.reversed) {
            while (first > first_row && end_of(r) - starts[first - 1] <= block) --first;
        } else {
            while (end < first_row + g.rows && end_of(end) - starts[r] <= block) ++end;
        }
        if (!lines_.read_range(starts[first], end_of(end - 1), block_)) return source_failed(lines_, e);
        block_first_ = first;
        block_end_ = end;
    }
    const std::uint64_t base = starts[block_first_];
    line = std::string_view(block_).substr(static_cast<std::size_t>(starts[r] - base),
                                           static_cast<std::size_t>(end_of(r) - starts[r]));
    const char end_char = lines_.cr_only() ? '\r' : '\n';
    // The text reaches to the next row's start and so includes its line end, except perhaps on the
    // last line of the file.
    if (!line.empty() && line.back() == end_char) line.remove_suffix(1);
    line = clean_line(line, 0);
    line_number_ = r;  // only to tell the rows apart
    ++step_;
    return true;
}

bool row_cursor::next(row& r, error& e) {
    if (!rewound_) {
        // The first call rewinds and passes over the lines before the rows, so nothing is read
        // from the source until a row is asked for.
        rewound_ = true;
        if (!lines_.rewind()) return source_failed(lines_, e);
        std::string_view skipped;
        while (line_number_ < form_.lines_before_rows && lines_.next(skipped)) ++line_number_;
    }
    std::string_view line;
    // In file order up to the first group whose dates fall, then by offsets.
    const bool by_offsets = !read_.row_starts.empty() && emitted_ >= read_.offsets_from;
    bool new_group = false;
    if (by_offsets) {
        if (!offsets_started_) {
            offsets_started_ = true;
            // Groups ahead of the first reversed one have already been handed out in file order.
            // offsets_from is the first row of a group, so the change falls between two groups.
            while (group_index_ < read_.groups.size() && read_.groups[group_index_].first_row < read_.offsets_from)
                ++group_index_;
            step_ = 0;
        }
        // Worked out before the call, which moves step_ on. A step past the end of its group means
        // that the next row opens the following one.
        new_group = group_index_ < read_.groups.size() &&
                    (step_ == 0 || step_ >= read_.groups[group_index_].rows);
        if (!next_by_offsets(line, e)) return false;
    } else if (!next_in_file_order(line, e)) {
        return false;
    }
    const auto changed = [&] { return set_error(e, "read", lines_.name() + " changed while it was read"); };
    std::size_t count = 1;
    if (is_blank(line, form_.delimiter)) {
        // A blank line becomes one empty field, just as read_series counted it.
        fields_.resize(std::max<std::size_t>(fields_.size(), 1));
        fields_[0] = std::string_view();
    } else {
        count = split_fields(line, form_.delimiter, fields_, scratch_, lines_.name(), line_number_, e);
        if (count == 0) return changed();
    }
    // The first pass found the right number of fields in each row, so a difference now means that
    // the source is no longer the same.
    if (count != form_.names.size()) return changed();
    // Views the source's own line or the block, so it holds only until the next call. gap is set
    // only under the skip policy, for rows that have no value in the series.
    r.text = line;
    r.gap = settings_.gap_policy == gaps::skip && is_gap(fields_[form_.column]);
    r.new_group = false;
    if (form_.group) {
        if (by_offsets) {
            r.new_group = new_group;
        } else {
            const std::string_view key = trim(fields_[*form_.group]);
            // The first row opens a group even if its key is empty and so equals the initial
            // group_.
            r.new_group = !started_ || key != group_;
            group_.assign(key);
        }
    }
    started_ = true;
    return true;
}

bool read_dates(const std::vector<std::string_view>& cells, std::string_view name, const settings& s,
                std::vector<std::int64_t>& out, std::size_t& bad, error& e) {
    out.clear();
    out.reserve(cells.size());
    bad = 0;
    if (cells.empty()) return true;
    date_form form;
    std::string kind, why;
    // The first cell sets the form for all, as in a file. Passing true for named means that the
    // cells are known to be dates, so eight digits are accepted. If this cell is refused, bad
    // stays 0, its own index.
    if (!choose_form(cells[0], true, named_as_time(name), s, form, kind, why))
        return set_error(e, kind, quote_cell(trim(cells[0])) + why);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const date_reading r = read_date(cells[i], form);
        if (r.result != date_result::ok) {
            // The index of the refused cell; out then holds the dates before it.
            bad = i;
            const std::string tail = date_refusal(r, cells[i], form, 1, s, kind);
            const std::string_view cell = trim(cells[i]);
            return set_error(e, kind,
                             quote_cell(cell) + (same_shape(cell, form) || form.k == date_form::kind::format
                                                     ? tail
                                                     : " is not in the form of the first date, " +
                                                           quote_cell(trim(cells[0]))));
        }
        out.push_back(r.ms);
    }
    return true;
}

}  // namespace zarn::csv
