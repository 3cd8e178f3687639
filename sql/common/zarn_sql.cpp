// The database extensions' shared part: argument checks, a series computed
// whole, and the per-partition stream, over zarn.h and zarn.hpp.
#include "zarn_sql.h"

#include <zarn.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace {

// Only NaN counts as a gap; an infinite price passes on to the library like any other.
bool is_gap(float v) { return std::isnan(v); }

// The first bar, among the bars the library sees, that has a value.
std::size_t first_bar(const zarn_sql_params& p) {
    // The index is zero-based and counts only the bars fed in, so skipped gaps shift it. With
    // length 3, velocity starts at index 3, or 4 when the seed is empty, and acceleration at 7
    // whatever seed_empty says.
    const auto length = static_cast<std::size_t>(p.length);
    if (p.indicator == ZARN_SQL_ACC) return 2 * length + 1;
    return p.seed_empty ? length + 1 : length;
}

// The library takes an int count, so a count of 2^31 or more would not survive the cast.
void run(const zarn_sql_params& p, const float* values, std::size_t count, float* out) {
    const auto f = p.indicator == ZARN_SQL_VEL ? Zarn_Avg_Vel : Zarn_Avg_Acc;
    f(values, p.length, p.smooth, static_cast<int>(count), out);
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

}  // namespace

struct zarn_sql_stream {
    explicit zarn_sql_stream(const zarn_sql_params& p) : params(p), first(first_bar(p)) {}

    zarn_sql_params params;
    std::size_t first;
    // Counts skipped and refused gaps too, so it can run ahead of bars.
    std::size_t rows = 0;
    std::size_t bars = 0;  // rows that reached the indicator
    // Until bar Length no bar has a value: the bars are kept here, and the
    // stream, whose memory grows with Length, starts only when it is needed.
    std::vector<float> early;
    // Both stay empty until start() fills the one that params.indicator selects; an engaged one
    // marks the stream as started.
    std::optional<zarn::vel_stream> vel;
    std::optional<zarn::acc_stream> acc;

    // Call only after start(), since with neither engaged this would dereference an empty
    // optional.
    float feed(float x) { return vel ? vel->update(x) : acc->update(x); }

    void start() {
        if (params.indicator == ZARN_SQL_VEL)
            vel.emplace(params.length, params.smooth);
        else
            acc.emplace(params.length, params.smooth);
        // The replayed results can be dropped: these are the first length bars, and first is never
        // below length.
        for (float x : early) feed(x);
        // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
        std::vector<float>().swap(early);
    }
};

extern "C" {

const char* zarn_sql_name(zarn_sql_indicator indicator) {
    return indicator == ZARN_SQL_VEL ? "zarn_avg_vel" : "zarn_avg_acc";
}

// The upper limit also keeps 2 * length + 1, the first acceleration bar, at no more than 2^31 - 1.
const char* zarn_sql_check_length(long long length, char* message, std::size_t size) {
    if (length >= 1 && length <= ZARN_SQL_MAX_LENGTH) return nullptr;
    std::snprintf(message, size, "length must be a whole number in 1 ... %d, got %lld",
                  ZARN_SQL_MAX_LENGTH, length);
    return message;
}

const char* zarn_sql_check_smooth(long long smooth, char* message, std::size_t size) {
    if (smooth >= 1 && smooth <= 2147483647LL) return nullptr;
    std::snprintf(message, size, "smooth must be a whole number in 1 ... 2147483647, got %lld",
                  smooth);
    return message;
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

int zarn_sql_series(const zarn_sql_params* params, const float* values, std::size_t count,
                    float* out, unsigned char* has_value, std::size_t* gap) {
    const zarn_sql_params& p = *params;
    const std::size_t first = first_bar(p);
    const float* const end = values + count;
    // Under propagate the search is skipped and end stands for "no gap to handle", which sends
    // NaNs straight to the library.
    const float* const found = p.gaps == ZARN_SQL_PROPAGATE ? end : std::find_if(values, end, is_gap);
    if (found == end) {
        run(p, values, count, out);
        for (std::size_t j = 0; j < count; ++j) has_value[j] = j >= first;
        return ZARN_SQL_OK;
    }
    if (p.gaps == ZARN_SQL_ERROR) {
        *gap = static_cast<std::size_t>(found - values);
        return ZARN_SQL_GAP;
    }
    // The vectors below may throw, and no exception may reach the C callers.
    try {
        std::vector<float> kept;
        kept.reserve(count);
        std::copy_if(values, end, std::back_inserter(kept), [](float v) { return !is_gap(v); });
        std::vector<float> result(kept.size());
        run(p, kept.data(), kept.size(), result.data());
        std::size_t k = 0;
        for (std::size_t j = 0; j < count; ++j) {
            // k indexes the kept bars, j the rows. For velocity with length 1 and a filled seed,
            // 5, NaN, 6, 7 keeps 5, 6, 7 and yields flags 0, 0, 1, 1.
            if (is_gap(values[j])) {
                out[j] = std::numeric_limits<float>::quiet_NaN();
                has_value[j] = 0;
            } else {
                has_value[j] = k >= first;
                out[j] = result[k++];
            }
        }
        return ZARN_SQL_OK;
    } catch (const std::bad_alloc&) {
        return ZARN_SQL_NO_MEMORY;
    }
}

zarn_sql_stream* zarn_sql_stream_new(const zarn_sql_params* params) {
    return new (std::nothrow) zarn_sql_stream(*params);
}

int zarn_sql_stream_update(zarn_sql_stream* s, float price, float* out) {
    // Counted before the gap test, so after a refusal the row count is the refused row's number,
    // from 1.
    ++s->rows;
    if (is_gap(price)) {
        if (s->params.gaps == ZARN_SQL_SKIP) return ZARN_SQL_NO_VALUE;
        if (s->params.gaps == ZARN_SQL_ERROR) return ZARN_SQL_GAP;
    }
    try {
        const std::size_t bar = s->bars;
        if (!s->vel && !s->acc) {
            // With length 3, bars 0 to 2 are only stored; bar 3 starts the stream, which replays
            // them before taking the new price.
            if (bar < static_cast<std::size_t>(s->params.length)) {
                s->early.push_back(price);
                // Raised only after push_back succeeds, so a failed allocation leaves bars equal
                // to the number stored.
                ++s->bars;
                return ZARN_SQL_NO_VALUE;
            }
            s->start();
        }
        const float value = s->feed(price);
        ++s->bars;
        // The bar had to be fed even without a value, because later results build on it.
        if (bar < s->first) return ZARN_SQL_NO_VALUE;
        *out = value;
        return ZARN_SQL_OK;
    } catch (const std::bad_alloc&) {
        return ZARN_SQL_NO_MEMORY;
    }
}

std::size_t zarn_sql_stream_rows(const zarn_sql_stream* s) { return s->rows; }

// The pointer refers into the stream and is valid only until the stream is freed.
const zarn_sql_params* zarn_sql_stream_params(const zarn_sql_stream* s) { return &s->params; }

void zarn_sql_stream_free(zarn_sql_stream* s) { delete s; }

}  // extern "C"
