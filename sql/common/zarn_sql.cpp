// The database extensions' shared part: argument checks, the decoding of
// price arrays, a series computed whole and the per-partition stream, over
// the engine (zarn_engine.h), and the check of a statement's window frames.
#include "zarn_sql.h"

#include <zarn_engine.h>
#include <zarn_fenv.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// The value the engine writes where a bar has no result: a NaN whose
// payload no computation gives (the engine's NaNs are all 0x7FC00000), so
// that a bar without a value is told from a NaN result by its bits.
constexpr std::uint32_t no_value_bits = 0x7FC00001u;

float no_value() {
    float v;
    std::memcpy(&v, &no_value_bits, sizeof v);
    return v;
}

bool has_value(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b != no_value_bits;
}

int kind(const zarn_sql_params& p) { return p.indicator == ZARN_SQL_VEL ? ZARN_VELOCITY : ZARN_ACCELERATION; }

int gaps(const zarn_sql_params& p) {
    switch (p.gaps) {
    case ZARN_SQL_PROPAGATE: return ZARN_GAPS_PROPAGATE;
    case ZARN_SQL_ERROR: return ZARN_GAPS_ERROR;
    default: return ZARN_GAPS_SKIP;
    }
}

int seed(const zarn_sql_params& p) { return p.seed_empty ? ZARN_SEED_EMPTY : ZARN_SEED_VALUE; }

// An engine status as the extensions' codes.
int status_of(int engine) {
    switch (engine) {
    case ZARN_OK: return ZARN_SQL_OK;
    case ZARN_E_GAP: return ZARN_SQL_GAP;
    case ZARN_E_MEMORY: return ZARN_SQL_NO_MEMORY;
    case ZARN_E_INTERRUPTED: return ZARN_SQL_INTERRUPTED;
    default: return ZARN_SQL_REFUSED;
    }
}

// Comparing the sizes first keeps memcmp inside text, which may lack a NUL, and rejects a mere
// prefix such as "ski". Case matters.
bool same_text(const char* text, std::size_t bytes, const char* word) {
    return bytes == std::strlen(word) && std::memcmp(text, word, bytes) == 0;
}

// The text as given, quoted, cut short when long.
void quote(const char* text, std::size_t bytes, char* into, std::size_t size) {
    // The precision bounds how far snprintf reads. At most 40 bytes, two quotes, three dots and
    // the NUL make 46, which fits the callers' 64.
    const int shown = static_cast<int>(bytes > 40 ? 40 : bytes);
    std::snprintf(into, size, "'%.*s'%s", shown, text, bytes > 40 ? "..." : "");
}

const char* check_range(const char* name, long long value, long long most, char* message,
                        std::size_t size) {
    if (value >= 1 && value <= most) return nullptr;
    std::snprintf(message, size, "%s must be a whole number in 1 ... %lld, got %lld", name, most, value);
    return message;
}

// value converted between the mode's switches: the volatile accesses keep
// the conversion between them, which the compiler would not otherwise order
// it against.
template <class To, class From>
To converted(From value) {
    zarn_fp_env env;
    zarn_fp_enter(&env);
    volatile From in = value;
    volatile To out = static_cast<To>(in);
    zarn_fp_leave(&env);
    return out;
}

}  // namespace

struct zarn_sql_stream {
    zarn_sql_params params;
    zarn_stream* stream;
    std::size_t rows;
};

extern "C" {

const char* zarn_sql_name(zarn_sql_indicator indicator) {
    return indicator == ZARN_SQL_VEL ? "zarn_avg_vel" : "zarn_avg_acc";
}

const char* zarn_sql_last_error(void) { return zarn_last_error(); }

const char* zarn_sql_check_length(long long length, char* message, std::size_t size) {
    return check_range("length", length, ZARN_MAX_LENGTH, message, size);
}

const char* zarn_sql_check_smooth(long long smooth, char* message, std::size_t size) {
    return check_range("smooth", smooth, ZARN_MAX_SMOOTH, message, size);
}

const char* zarn_sql_parse_gaps(const char* text, std::size_t bytes, zarn_sql_gaps* gaps,
                                char* message, std::size_t size) {
    // *gaps is written only on a match, so a refused word leaves the caller's value alone.
    if (same_text(text, bytes, "skip")) *gaps = ZARN_SQL_SKIP;
    else if (same_text(text, bytes, "propagate")) *gaps = ZARN_SQL_PROPAGATE;
    else if (same_text(text, bytes, "error")) *gaps = ZARN_SQL_ERROR;
    else {
        char given[64];
        quote(text, bytes, given, sizeof given);
        std::snprintf(message, size, "gaps must be one of 'skip', 'propagate', 'error', got %s",
                      given);
        return message;
    }
    return nullptr;
}

const char* zarn_sql_parse_seed(const char* text, std::size_t bytes, int* seed_empty,
                                char* message, std::size_t size) {
    if (same_text(text, bytes, "value")) *seed_empty = 0;
    else if (same_text(text, bytes, "empty")) *seed_empty = 1;
    else {
        char given[64];
        quote(text, bytes, given, sizeof given);
        std::snprintf(message, size, "seed must be one of 'value', 'empty', got %s", given);
        return message;
    }
    return nullptr;
}

std::size_t zarn_sql_element_size(zarn_sql_element type) {
    return type == ZARN_SQL_FLOAT8 || type == ZARN_SQL_INT8 ? 8 : 4;
}

float zarn_sql_to_float(double value) { return converted<float>(value); }

double zarn_sql_to_double(float value) { return converted<double>(value); }

namespace {

// Between the mode's switches: the values are read from memory and stored
// to it, which the switches (asm with a memory clobber) are ordered against.
int decode_prices(zarn_sql_element type, const void* data, std::size_t bytes,
                  const unsigned char* present, std::size_t count, float* values) {
    const auto* p = static_cast<const unsigned char*>(data);
    const std::size_t size = zarn_sql_element_size(type);
    std::size_t at = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (present != nullptr && ((present[j / 8] >> (j % 8)) & 1u) == 0) {
            values[j] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        if (bytes - at < size) return -1;  // at <= bytes throughout
        // Each converted once, rounded to the nearest float: an int64 or a
        // double straight to float, never through another type.
        switch (type) {
        case ZARN_SQL_FLOAT4: {
            float v;
            std::memcpy(&v, p + at, sizeof v);
            values[j] = v;
            break;
        }
        case ZARN_SQL_FLOAT8: {
            double v;
            std::memcpy(&v, p + at, sizeof v);
            values[j] = static_cast<float>(v);
            break;
        }
        case ZARN_SQL_INT4: {
            std::int32_t v;
            std::memcpy(&v, p + at, sizeof v);
            values[j] = static_cast<float>(v);
            break;
        }
        case ZARN_SQL_INT8: {
            std::int64_t v;
            std::memcpy(&v, p + at, sizeof v);
            values[j] = static_cast<float>(v);
            break;
        }
        }
        at += size;
    }
    return 0;
}

}  // namespace

int zarn_sql_decode(zarn_sql_element type, const void* data, std::size_t bytes,
                    const unsigned char* present, std::size_t count, float* values) {
    zarn_fp_env env;
    zarn_fp_enter(&env);
    const int status = decode_prices(type, data, bytes, present, count, values);
    zarn_fp_leave(&env);
    return status;
}

int zarn_sql_series(const zarn_sql_params* params, const float* values, std::size_t count,
                    float* out, unsigned char* has, std::size_t* gap, zarn_sql_interrupt interrupted,
                    void* context) {
    const zarn_sql_params& p = *params;
    // A call of less than about 2^22 slope terms (a few milliseconds) runs
    // whole, on the fused pipeline, with nothing to interrupt.
    const bool long_call = static_cast<double>(count) * p.length > 4.0e6;
    const int status =
        interrupted != nullptr && long_call
            ? zarn_batch_interruptible(kind(p), values, count, p.length, p.smooth, gaps(p), seed(p),
                                       no_value(), out, interrupted, context)
            : zarn_batch(kind(p), values, count, p.length, p.smooth, gaps(p), seed(p), no_value(), out);
    if (status == ZARN_E_GAP) *gap = static_cast<std::size_t>(zarn_last_error_index());
    if (status != ZARN_OK) return status_of(status);
    for (std::size_t j = 0; j < count; ++j) has[j] = has_value(out[j]) ? 1 : 0;
    return ZARN_SQL_OK;
}

zarn_sql_stream* zarn_sql_stream_new(const zarn_sql_params* params) {
    const zarn_sql_params& p = *params;
    zarn_stream* stream = nullptr;
    if (zarn_stream_new(kind(p), p.length, p.smooth, gaps(p), seed(p), no_value(), &stream) != ZARN_OK)
        return nullptr;
    auto* s = new (std::nothrow) zarn_sql_stream{p, stream, 0};
    if (s == nullptr) zarn_stream_free(stream);
    return s;
}

int zarn_sql_stream_update(zarn_sql_stream* s, float price, float* out) {
    ++s->rows;
    float value;
    const int status = zarn_stream_update(s->stream, price, &value);
    if (status != ZARN_OK) return status_of(status);
    if (!has_value(value)) return ZARN_SQL_NO_VALUE;
    *out = value;
    return ZARN_SQL_OK;
}

std::size_t zarn_sql_stream_rows(const zarn_sql_stream* s) { return s->rows; }

// The pointer refers into the stream and is valid only until the stream is freed.
const zarn_sql_params* zarn_sql_stream_params(const zarn_sql_stream* s) { return &s->params; }

void zarn_sql_stream_free(zarn_sql_stream* s) {
    if (s == nullptr) return;
    zarn_stream_free(s->stream);
    delete s;
}

}  // extern "C"

// ------------------------------------------------------------ frames

namespace {

struct token {
    std::string text;  // keywords and names upper-cased, unless quoted
    bool word;         // a keyword or a name not in quotes
};

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// SQL text as tokens: words, quoted names, strings, numbers and single
// characters of punctuation; comments and blanks dropped.
std::vector<token> tokens(const char* sql, std::size_t n) {
    std::vector<token> out;
    std::size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(sql[i] == '*' && sql[i + 1] == '/')) ++i;
            i = i + 2 < n ? i + 2 : n;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::string text;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            out.push_back({c == '\'' ? "'" + text + "'" : text, false});
        } else if (name_char(c)) {
            std::string text;
            while (i < n && name_char(sql[i]))
                text += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
            out.push_back({text, true});
        } else {
            out.push_back({std::string(1, c), false});
            ++i;
        }
    }
    return out;
}

bool is(const std::vector<token>& t, std::size_t i, const char* text) {
    return i < t.size() && t[i].text == text && (t[i].word || std::strlen(text) == 1);
}

// The index after the parenthesis that closes the one at open.
std::size_t closing(const std::vector<token>& t, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (is(t, i, "(")) ++depth;
        if (is(t, i, ")") && --depth == 0) return i + 1;
    }
    return t.size();
}

// A window's definition: the tokens inside its parentheses.
using window_def = std::vector<token>;

// The frame clause of a window definition, through the windows it is based on:
// its tokens from ROWS, RANGE or GROUPS on (none for the default).
std::vector<token> frame_of(const window_def& s, const std::map<std::string, window_def>& windows, int depth = 0) {
    int level = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (is(s, i, "(")) ++level;
        if (is(s, i, ")")) --level;
        if (level == 0 && (is(s, i, "ROWS") || is(s, i, "RANGE") || is(s, i, "GROUPS")))
            return std::vector<token>(s.begin() + static_cast<std::ptrdiff_t>(i), s.end());
    }
    if (!s.empty() && !is(s, 0, "PARTITION") && !is(s, 0, "ORDER") && depth < 16) {
        const auto base = windows.find(s[0].text);
        if (base != windows.end()) return frame_of(base->second, windows, depth + 1);
    }
    return {};
}

bool allowed(const std::vector<token>& frame) {
    std::string words;
    for (const token& t : frame) words += (words.empty() ? "" : " ") + t.text;
    for (const char* ok : {"", "RANGE UNBOUNDED PRECEDING", "RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW",
                           "ROWS UNBOUNDED PRECEDING", "ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW"})
        if (words == ok) return true;
    return false;
}

}  // namespace

extern "C" const char* zarn_sql_check_frames(const char* sql, std::size_t bytes, char* message,
                                             std::size_t size) {
    try {
        const std::vector<token> t = tokens(sql, bytes);
        // WINDOW name AS (definition) [, name AS (definition)] ...
        std::map<std::string, window_def> windows;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (!is(t, i, "WINDOW")) continue;
            for (std::size_t j = i + 1; j + 2 < t.size() && is(t, j + 1, "AS") && is(t, j + 2, "(");) {
                const std::size_t end = closing(t, j + 2);
                windows[t[j].text] = window_def(t.begin() + static_cast<std::ptrdiff_t>(j + 3),
                                          t.begin() + static_cast<std::ptrdiff_t>(end > j + 3 ? end - 1 : j + 3));
                j = end;
                if (!is(t, j, ",")) break;
                ++j;
            }
        }
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            if (!(t[i].word && (t[i].text == "ZARN_AVG_VEL" || t[i].text == "ZARN_AVG_ACC") && is(t, i + 1, "(")))
                continue;
            std::size_t k = closing(t, i + 1);
            if (is(t, k, "FILTER") && is(t, k + 1, "(")) k = closing(t, k + 1);
            if (!is(t, k, "OVER")) continue;
            window_def s;
            if (is(t, k + 1, "(")) {
                const std::size_t end = closing(t, k + 1);
                s.assign(t.begin() + static_cast<std::ptrdiff_t>(k + 2),
                         t.begin() + static_cast<std::ptrdiff_t>(end > k + 2 ? end - 1 : k + 2));
            } else if (k + 1 < t.size()) {
                s.push_back(t[k + 1]);  // a named window: the name alone
            }
            const std::vector<token> frame = frame_of(s, windows);
            if (allowed(frame)) continue;
            std::string text;
            for (const token& f : frame) text += (text.empty() ? "" : " ") + f.text;
            const std::string name = t[i].text == "ZARN_AVG_VEL" ? "zarn_avg_vel" : "zarn_avg_acc";
            std::snprintf(message, size,
                          "%s: the window frame '%.120s' is refused: each row's value needs the "
                          "rows from the partition's first to that one, in order: use the default "
                          "frame or ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW, without EXCLUDE",
                          name.c_str(), text.c_str());
            return message;
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;  // the run-time checks still refuse a frame that drops rows
    }
}
