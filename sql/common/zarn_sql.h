/*
 * zarn_sql.h - what the database extensions share, behind a C interface
 * that no exception crosses: the checked arguments, one series computed
 * whole under a gap policy, and the state a window function carries from
 * row to row of a partition.
 *
 * A gap is a price that is missing (SQL NULL, which the caller passes as
 * NaN) or NaN. skip: the indicator runs over the other bars and gap bars
 * get no value; propagate: gaps reach the library as NaN; error: the first
 * gap is refused. A bar has no value where the library writes its marker
 * (decided by position, as a computed value may equal the marker), on a
 * skipped gap, and on the velocity's seed bar with seed 'empty'.
 */
#ifndef ZARN_SQL_H
#define ZARN_SQL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { ZARN_SQL_VEL, ZARN_SQL_ACC } zarn_sql_indicator;
typedef enum { ZARN_SQL_SKIP, ZARN_SQL_PROPAGATE, ZARN_SQL_ERROR } zarn_sql_gaps;

typedef struct {
    zarn_sql_indicator indicator;
    int length;      /* 1 ... ZARN_SQL_MAX_LENGTH */
    int smooth;      /* 1 ... INT_MAX */
    zarn_sql_gaps gaps;
    int seed_empty;  /* velocity only: the seed bar gets no value */
} zarn_sql_params;

#define ZARN_SQL_MAX_LENGTH 1073741823 /* 2^30 - 1 */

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
    ZARN_SQL_NO_VALUE = 1,   /* the bar has no value */
    ZARN_SQL_GAP = -1,       /* a gap under gaps 'error' */
    ZARN_SQL_NO_MEMORY = -2
};

/* The series values[0 ... count-1] (gaps as NaN) computed whole into
 * out[count]; has_value[j] says whether out[j] holds a value. Returns
 * ZARN_SQL_OK, ZARN_SQL_GAP with *gap at the first gap's index (out then
 * unspecified), or ZARN_SQL_NO_MEMORY. count must stay below 2^31. */
int zarn_sql_series(const zarn_sql_params *params, const float *values, size_t count,
                    float *out, unsigned char *has_value, size_t *gap);

/* The state of one window partition: update() takes the rows in order and
 * gives each row the value the whole series up to it gives that bar, with
 * the same bits, in O(length) time per row and O(min(rows, length))
 * memory. */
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

#ifdef __cplusplus
}
#endif

#endif /* ZARN_SQL_H */
