/*
 * zarn_sql.h - what the database extensions share, behind a C interface
 * that no exception crosses: the checked arguments, the decoding of price
 * arrays, one series computed whole under a gap policy (cancellable), the
 * state a window function carries from row to row of a partition, and the
 * check of a statement's window frames. The limits, the gap policies and
 * the streams are the engine's (zarn_engine.h).
 *
 * A gap is a price that is missing (SQL NULL, which the caller passes as
 * NaN) or NaN. skip: the indicator runs over the other bars and gap bars
 * get no value; propagate: gaps reach the library as NaN; error: the first
 * gap is refused. A bar has no value where the library writes its marker,
 * on a skipped gap, and on the velocity's seed bar with seed 'empty'.
 */
#ifndef ZARN_SQL_H
#define ZARN_SQL_H

#include <stddef.h>

#include <zarn.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { ZARN_SQL_VEL, ZARN_SQL_ACC } zarn_sql_indicator;
typedef enum { ZARN_SQL_SKIP, ZARN_SQL_PROPAGATE, ZARN_SQL_ERROR } zarn_sql_gaps;

typedef struct {
    zarn_sql_indicator indicator;
    int length;      /* 1 ... ZARN_MAX_LENGTH */
    int smooth;      /* 1 ... ZARN_MAX_SMOOTH */
    zarn_sql_gaps gaps;
    int seed_empty;  /* velocity only: the seed bar gets no value */
} zarn_sql_params;

/* Name of the function as the databases know it: "zarn_avg_vel" or "zarn_avg_acc". */
const char *zarn_sql_name(zarn_sql_indicator indicator);

/* Each check returns NULL when the value is allowed, else a message naming
 * the argument, written into message (size bytes). */
const char *zarn_sql_check_length(long long length, char *message, size_t size);
const char *zarn_sql_check_smooth(long long smooth, char *message, size_t size);
/* text need not end in NUL. */
const char *zarn_sql_parse_gaps(const char *text, size_t bytes, zarn_sql_gaps *gaps,
                                char *message, size_t size);
const char *zarn_sql_parse_seed(const char *text, size_t bytes, int *seed_empty,
                                char *message, size_t size);

enum {
    ZARN_SQL_OK = 0,
    ZARN_SQL_NO_VALUE = 1,    /* the bar has no value */
    ZARN_SQL_GAP = -1,        /* a gap under gaps 'error' */
    ZARN_SQL_NO_MEMORY = -2,
    ZARN_SQL_INTERRUPTED = -3, /* the caller's check stopped the computation */
    ZARN_SQL_REFUSED = -4      /* the engine refused the call: zarn_sql_last_error() */
};

/* The engine's text for this thread's last refused call. */
const char *zarn_sql_last_error(void);

/* A double rounded once to binary32 and a binary32 widened to double, in
 * the defined arithmetic whatever the caller's mode: a process that loaded
 * a module linked with -ffast-math or -Ofast flushes subnormal results to
 * zero and reads subnormal operands as zero. */
float zarn_sql_to_float(double value);
double zarn_sql_to_double(float value);

/* The element types of a price array the extensions decode themselves. */
typedef enum {
    ZARN_SQL_FLOAT4,
    ZARN_SQL_FLOAT8,
    ZARN_SQL_INT4,
    ZARN_SQL_INT8
} zarn_sql_element;

/* The size in bytes of one element of the type. */
size_t zarn_sql_element_size(zarn_sql_element type);

/*
 * count prices from an array's data (bytes long, the present elements
 * packed one after the other in the machine's byte order, as PostgreSQL
 * stores a one-dimensional array of a fixed-size type and SQLite a blob),
 * each rounded once to float (as zarn_sql_to_float does) into values[count];
 * a missing element is NaN.
 * present: NULL when every element is there, else a bitmap of count bits,
 * bit j (of byte j / 8, from the lowest) set when element j is (PostgreSQL's
 * null bitmap). Returns 0, or -1 when the data holds fewer bytes than the
 * present elements need (values is then unspecified); data need not be
 * aligned.
 */
int zarn_sql_decode(zarn_sql_element type, const void *data, size_t bytes,
                    const unsigned char *present, size_t count, float *values);

/* A check the caller gives a long computation: nonzero to stop it. */
typedef int (*zarn_sql_interrupt)(void *context);

/* The series values[0 ... count-1] (gaps as NaN) computed whole into
 * out[count]; has_value[j] says whether out[j] holds a value. Returns
 * ZARN_SQL_OK, ZARN_SQL_GAP with *gap at the first gap's index (out then
 * unspecified), ZARN_SQL_NO_MEMORY, ZARN_SQL_REFUSED, or ZARN_SQL_INTERRUPTED when
 * interrupted (may be NULL) returned nonzero; it is asked every few
 * milliseconds of work. count must stay below 2^31. */
int zarn_sql_series(const zarn_sql_params *params, const float *values, size_t count,
                    float *out, unsigned char *has_value, size_t *gap,
                    zarn_sql_interrupt interrupted, void *context);

/* The state of one window partition: update() takes the rows in order and
 * gives each row the value the whole series up to it gives that bar, with
 * the same bits, in O(length) time per row and O(min(rows, length))
 * memory: an engine stream. */
typedef struct zarn_sql_stream zarn_sql_stream;

/* NULL when out of memory. */
zarn_sql_stream *zarn_sql_stream_new(const zarn_sql_params *params);
/* ZARN_SQL_OK with the value in *out, ZARN_SQL_NO_VALUE, ZARN_SQL_GAP (the
 * stream is left as it was) or ZARN_SQL_NO_MEMORY. */
int zarn_sql_stream_update(zarn_sql_stream *stream, float price, float *out);
/* Rows given to update() so far, refused gaps included. */
size_t zarn_sql_stream_rows(const zarn_sql_stream *stream);
const zarn_sql_params *zarn_sql_stream_params(const zarn_sql_stream *stream);
void zarn_sql_stream_free(zarn_sql_stream *stream);

/*
 * The window frames of a statement's zarn_avg_vel and zarn_avg_acc calls,
 * from its SQL text (bytes long): NULL when each call's window (inline or
 * named in a WINDOW clause, through the windows it is based on) has the
 * default frame or ROWS (BETWEEN) UNBOUNDED PRECEDING (AND CURRENT ROW),
 * else a message naming the call and its frame. Calls the text does not
 * show (in a view) are not checked here.
 */
const char *zarn_sql_check_frames(const char *sql, size_t bytes, char *message, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZARN_SQL_H */
