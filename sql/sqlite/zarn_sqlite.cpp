// zarn_sqlite: the two indicators as SQLite window functions and as
// functions over float32 blobs. Load it with .load or sqlite3_load_extension
// (entry point sqlite3_zarnsqlite_init, found from the file name).
//
//   zarn_avg_vel(price, length, smooth [, gaps [, seed]]) OVER (PARTITION BY ... ORDER BY ...)
//   zarn_avg_acc(price, length, smooth [, gaps]) OVER (...)
//   zarn_avg_vel_blob(prices, length, smooth [, gaps [, seed]])   a float32 blob in, one out
//   zarn_avg_acc_blob(prices, length, smooth [, gaps])
//
// A window function carries a stream from row to row, so a partition costs
// O(rows * length). It needs each row's frame to end at that row and to
// take one row more than the row before: the default frame with an ORDER BY
// that does not repeat within a partition, or ROWS BETWEEN UNBOUNDED
// PRECEDING AND CURRENT ROW. Any other frame is refused: from the running
// statement's text before the first row (whatever the data), and by the
// calls SQLite makes (a frame that drops rows, ties in the ORDER BY).
// The blob functions compute in blocks and stop when the connection is
// interrupted (sqlite3_interrupt, Python's Connection.interrupt()).
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "zarn_sql.h"

namespace {

constexpr std::size_t message_size = 512;

// What the arguments after the price say, read from one row.
struct arguments {
    zarn_sql_params params;
    bool ok;
};

// Reads length, smooth, gaps and seed from argv[1 ...]; on a bad one sets
// the error on ctx and returns ok = false.
arguments read_arguments(sqlite3_context* ctx, zarn_sql_indicator indicator, int argc,
                         sqlite3_value** argv) {
    arguments a{{indicator, 0, 0, ZARN_SQL_SKIP, 0}, false};
    char message[message_size];
    char full[message_size + 32];
    const char* name = zarn_sql_name(indicator);
    auto fail = [&](const char* why) {
        std::snprintf(full, sizeof full, "%s: %s", name, why);
        sqlite3_result_error(ctx, full, -1);
        return a;
    };
    static const char* const names[] = {"length", "smooth", "gaps", "seed"};
    for (int i = 1; i < argc; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        if (type == SQLITE_NULL) {
            std::snprintf(message, sizeof message, "%s must not be NULL", names[i - 1]);
            return fail(message);
        }
        if (i <= 2 && type != SQLITE_INTEGER) {
            std::snprintf(message, sizeof message, "%s must be a whole number (an integer)",
                          names[i - 1]);
            return fail(message);
        }
        if (i >= 3 && type != SQLITE_TEXT) {
            std::snprintf(message, sizeof message, "%s must be text", names[i - 1]);
            return fail(message);
        }
    }
    const char* why = zarn_sql_check_length(sqlite3_value_int64(argv[1]), message, sizeof message);
    if (!why) why = zarn_sql_check_smooth(sqlite3_value_int64(argv[2]), message, sizeof message);
    if (!why && argc > 3) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[3]));
        why = zarn_sql_parse_gaps(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[3])),
                                  &a.params.gaps, message, sizeof message);
    }
    if (!why && argc > 4) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[4]));
        why = zarn_sql_parse_seed(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[4])),
                                  &a.params.seed_empty, message, sizeof message);
    }
    if (why) return fail(why);
    a.params.length = static_cast<int>(sqlite3_value_int64(argv[1]));
    a.params.smooth = static_cast<int>(sqlite3_value_int64(argv[2]));
    a.ok = true;
    return a;
}

bool same(const zarn_sql_params& a, const zarn_sql_params& b) {
    return a.length == b.length && a.smooth == b.smooth && a.gaps == b.gaps &&
           a.seed_empty == b.seed_empty;
}

zarn_sql_indicator indicator_of(sqlite3_context* ctx) {
    return static_cast<zarn_sql_indicator>(reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx)));
}

void error(sqlite3_context* ctx, const char* format, const char* name, long long n = 0) {
    char message[message_size];
    std::snprintf(message, sizeof message, format, name, n);
    sqlite3_result_error(ctx, message, -1);
}

const char* const frame_error =
    "%s: each row's window frame must run from UNBOUNDED PRECEDING to that row: use the "
    "default frame with an ORDER BY whose values do not repeat within a partition, or ROWS "
    "BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW, without EXCLUDE";

// A price as a float, NaN for NULL; false for text or a blob.
bool price_of(sqlite3_value* v, float* price) {
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_NULL:
        *price = std::numeric_limits<float>::quiet_NaN();
        return true;
    case SQLITE_INTEGER:
        // Straight to float: through double a large one would be rounded twice.
        *price = static_cast<float>(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        // The double a REAL column holds: one rounding to binary32.
        *price = zarn_sql_to_float(sqlite3_value_double(v));
        return true;
    default:
        return false;
    }
}

// Refuses, before the first row, a frame that the running statement gives
// a call of ours (zarn_sql_check_frames on its text). A call in a view's
// definition is left to the run-time checks.
bool frames_refused(sqlite3_context* ctx) {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    char message[message_size];
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
        if (!sqlite3_stmt_busy(st)) continue;
        const char* sql = sqlite3_sql(st);
        if (sql && zarn_sql_check_frames(sql, std::strlen(sql), message, sizeof message)) {
            sqlite3_result_error(ctx, message, -1);
            return true;
        }
    }
    return false;
}

// The aggregate context of one partition. steps and values count the calls
// of xStep and xValue: with the frame ending at each row, every xValue
// follows exactly one new xStep.
struct window_state {
    zarn_sql_stream* stream;
    long long steps;
    long long values;
    float value;
    int has_value;
    int failed;
    int frames_checked;
};

// The statement's frames, once per partition, from whichever call comes
// first (with a frame that ends before the current row, xValue does).
bool frames_refused_once(sqlite3_context* ctx, window_state* s) {
    if (s->frames_checked) return false;
    s->frames_checked = 1;
    if (!frames_refused(ctx)) return false;
    s->failed = 1;
    return true;
}

void window_step(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* s = static_cast<window_state*>(sqlite3_aggregate_context(ctx, sizeof(window_state)));
    if (!s) return sqlite3_result_error_nomem(ctx);
    if (s->failed) return;
    const zarn_sql_indicator indicator = indicator_of(ctx);
    const char* name = zarn_sql_name(indicator);
    const arguments a = read_arguments(ctx, indicator, argc, argv);
    if (!a.ok) {
        s->failed = 1;
        return;
    }
    if (frames_refused_once(ctx, s)) return;
    if (!s->stream) {
        s->stream = zarn_sql_stream_new(&a.params);
        if (!s->stream) return sqlite3_result_error_nomem(ctx);
    } else if (!same(a.params, *zarn_sql_stream_params(s->stream))) {
        s->failed = 1;
        return error(ctx, "%s: length, smooth, gaps and seed must be the same on every row of "
                     "a partition", name);
    }
    float price;
    if (!price_of(argv[0], &price)) {
        s->failed = 1;
        return error(ctx, "%s: price must be a number or NULL, not text or a blob", name);
    }
    ++s->steps;
    float value = 0.0f;
    switch (zarn_sql_stream_update(s->stream, price, &value)) {
    case ZARN_SQL_OK:
        s->value = value;
        s->has_value = 1;
        break;
    case ZARN_SQL_NO_VALUE:
        s->has_value = 0;
        break;
    case ZARN_SQL_GAP:
        s->failed = 1;
        return error(ctx, "%s: gap (NULL or NaN price) at row %lld of the window partition "
                     "(counted from 1 in the window's order); gaps 'skip' computes over the "
                     "rows with a price, 'propagate' feeds the gap on as NaN", name,
                     static_cast<long long>(zarn_sql_stream_rows(s->stream)));
    default:
        s->failed = 1;
        return sqlite3_result_error_nomem(ctx);
    }
}

void window_value(sqlite3_context* ctx) {
    auto* s = static_cast<window_state*>(sqlite3_aggregate_context(ctx, sizeof(window_state)));
    if (!s) return sqlite3_result_error_nomem(ctx);
    if (s->failed || frames_refused_once(ctx, s)) return;
    if (s->steps != s->values + 1) {
        s->failed = 1;
        return error(ctx, frame_error, zarn_sql_name(indicator_of(ctx)));
    }
    ++s->values;
    if (s->has_value)
        sqlite3_result_double(ctx, zarn_sql_to_double(s->value));
    else
        sqlite3_result_null(ctx);
}

void window_inverse(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* s = static_cast<window_state*>(sqlite3_aggregate_context(ctx, sizeof(window_state)));
    if (s) s->failed = 1;
    error(ctx, frame_error, zarn_sql_name(indicator_of(ctx)));
}

// At the end of a partition, and when a statement stops early.
void window_final(sqlite3_context* ctx) {
    auto* s = static_cast<window_state*>(sqlite3_aggregate_context(ctx, 0));
    if (!s) return sqlite3_result_null(ctx);
    const bool refused = !s->failed && s->steps > s->values;
    const bool aggregate = s->values == 0;
    zarn_sql_stream_free(s->stream);
    s->stream = nullptr;
    if (!refused) return sqlite3_result_null(ctx);
    const char* name = zarn_sql_name(indicator_of(ctx));
    // SQLite computes a frame with EXCLUDE, and a call without OVER, as an
    // aggregate: the rows then come without a value asked after each.
    if (aggregate)
        return error(ctx, "%s needs OVER (PARTITION BY ... ORDER BY ...) with the default frame or "
                     "ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW: a call without OVER, or "
                     "with a frame that has EXCLUDE, is refused", name);
    error(ctx, frame_error, name);
}

// Whether the connection has been interrupted, asked between blocks of a
// long computation. SQLite before 3.41 has no sqlite3_is_interrupted: a
// statement stepped on the same connection answers SQLITE_INTERRUPT then.
// The statement is prepared at the first check, so that a short call,
// which is never checked, costs nothing more.
class interrupt_probe {
public:
    explicit interrupt_probe(sqlite3* db) : db_(db) {}
    ~interrupt_probe() { sqlite3_finalize(statement_); }
    interrupt_probe(const interrupt_probe&) = delete;
    interrupt_probe& operator=(const interrupt_probe&) = delete;
    static int check(void* self) {
        auto* me = static_cast<interrupt_probe*>(self);
        if (!me->statement_ && sqlite3_prepare_v2(me->db_, "SELECT 1", -1, &me->statement_, nullptr) != SQLITE_OK) {
            me->statement_ = nullptr;
            return 0;
        }
        const int rc = sqlite3_step(me->statement_);
        sqlite3_reset(me->statement_);
        return rc == SQLITE_INTERRUPT ? 1 : 0;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void blob_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const zarn_sql_indicator indicator = indicator_of(ctx);
    const char* name = zarn_sql_name(indicator);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB)
        return error(ctx, "%s_blob: prices must be a blob of float32 values", name);
    const arguments a = read_arguments(ctx, indicator, argc, argv);
    if (!a.ok) return;
    const void* bytes = sqlite3_value_blob(argv[0]);
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    if (size % sizeof(float) != 0)
        return error(ctx, "%s_blob: prices must be a blob of float32 values (4 bytes each), got "
                     "%lld bytes", name, static_cast<long long>(size));
    const std::size_t count = size / sizeof(float);
    std::vector<float> values, out;
    std::vector<unsigned char> has_value;
    try {
        values.resize(count);
        out.resize(count);
        has_value.resize(count);
    } catch (const std::bad_alloc&) {
        return sqlite3_result_error_nomem(ctx);
    }
    zarn_sql_decode(ZARN_SQL_FLOAT4, bytes, size, nullptr, count, values.data());
    std::size_t gap = 0;
    interrupt_probe probe(sqlite3_context_db_handle(ctx));
    switch (zarn_sql_series(&a.params, values.data(), count, out.data(), has_value.data(), &gap,
                            interrupt_probe::check, &probe)) {
    case ZARN_SQL_OK:
        break;
    case ZARN_SQL_INTERRUPTED:
        return sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
    case ZARN_SQL_REFUSED: {
        char message[message_size];
        std::snprintf(message, sizeof message, "%s_blob: %s", name, zarn_sql_last_error());
        return sqlite3_result_error(ctx, message, -1);
    }
    case ZARN_SQL_GAP:
        return error(ctx, "%s_blob: gap (NaN) at element %lld of prices (counted from 0); gaps "
                     "'skip' computes over the other elements, 'propagate' feeds it on as NaN",
                     name, static_cast<long long>(gap));
    default:
        return sqlite3_result_error_nomem(ctx);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t j = 0; j < count; ++j)
        if (!has_value[j]) out[j] = nan;
    sqlite3_result_blob64(ctx, count ? static_cast<const void*>(out.data()) : "",
                          static_cast<sqlite3_uint64>(size), SQLITE_TRANSIENT);
}

int create(sqlite3* db, const char* name, int args, zarn_sql_indicator indicator) {
    void* data = reinterpret_cast<void*>(static_cast<std::intptr_t>(indicator));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    char blob_name[64];
    std::snprintf(blob_name, sizeof blob_name, "%s_blob", name);
    int rc = sqlite3_create_window_function(db, name, args, flags, data, window_step,
                                            window_final, window_value, window_inverse, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, blob_name, args, flags, data, blob_function, nullptr,
                                        nullptr, nullptr);
    return rc;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_zarnsqlite_init(
    sqlite3* db, char** error_message, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    int rc = SQLITE_OK;
    // length, smooth, then gaps, then (velocity only) seed.
    for (int args = 3; rc == SQLITE_OK && args <= 5; ++args) {
        rc = create(db, "zarn_avg_vel", args, ZARN_SQL_VEL);
        if (rc == SQLITE_OK && args <= 4) rc = create(db, "zarn_avg_acc", args, ZARN_SQL_ACC);
    }
    if (rc != SQLITE_OK && error_message)
        *error_message = sqlite3_mprintf("zarn: could not register the functions (%s)",
                                         sqlite3_errstr(rc));
    return rc;
}
