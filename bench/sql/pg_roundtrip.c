/*
 * pg_roundtrip: the way without the extension, for the benchmark. Reads
 * the bars out of PostgreSQL (COPY TO STDOUT, ordered by ticker and day),
 * runs Zarn_Avg_Vel over each ticker's closes and writes the results back
 * (COPY FROM STDIN into a table ticker, day, avg_vel; NULL where a bar has
 * no value). Connection from the environment (PGHOST, PGUSER, ...).
 *
 *   pg_roundtrip LENGTH SMOOTH
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <libpq-fe.h>
#include <zarn.h>

/* Copies the table into memory, computes ticker by ticker and copies the results back over the
   same connection. Keys, closes and velocities are parallel arrays joined by row index, so the
   order of the query carries through to the output. The outgoing COPY must be drained before the
   next command can start. Failed database calls end the program here, with the server's or libpq's
   message. */
static void die(PGconn *db, const char *what) {
    fprintf(stderr, "pg_roundtrip: %s: %s", what, PQerrorMessage(db));
    exit(1);
}

static void run(PGconn *db, const char *sql, ExecStatusType expected) {
    PGresult *r = PQexec(db, sql);
    if (PQresultStatus(r) != expected) die(db, sql);
    PQclear(r);
}

/* A ticker keeps at most 31 characters plus the terminator. */
typedef struct {
    char ticker[32];
    long long day;
} key;

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: pg_roundtrip LENGTH SMOOTH\n");
        return 2;
    }
    const int length = atoi(argv[1]), smooth = atoi(argv[2]);
    PGconn *db = PQconnectdb("");
    if (PQstatus(db) != CONNECTION_OK) die(db, "connect");

    size_t n = 0, capacity = 1 << 16;
    key *keys = malloc(capacity * sizeof *keys);
    float *closes = malloc(capacity * sizeof *closes);
    run(db, "COPY (SELECT ticker, day, close FROM bars ORDER BY ticker, day) TO STDOUT", PGRES_COPY_OUT);
    char *line;
    int bytes;
    /* Zero asks for a blocking read. Both the end of the data (-1) and an error (-2) leave the
       loop; the PQgetResult after it tells them apart. */
    while ((bytes = PQgetCopyData(db, &line, 0)) > 0) {
        if (n == capacity) {
            capacity *= 2;
            keys = realloc(keys, capacity * sizeof *keys);
            closes = realloc(closes, capacity * sizeof *closes);
        }
        /* A row looks like "ABC\t17\t101.5\n". Without a first tab tab2 is NULL too, so one check
           covers both. */
        char *tab1 = strchr(line, '\t'), *tab2 = tab1 ? strchr(tab1 + 1, '\t') : NULL;
        if (!tab2) die(db, "unexpected row");
        *tab1 = '\0';
        snprintf(keys[n].ticker, sizeof keys[n].ticker, "%s", line);
        keys[n].day = strtoll(tab1 + 1, NULL, 10);
        closes[n] = strtof(tab2 + 1, NULL);
        ++n;
        PQfreemem(line);
    }
    PGresult *r = PQgetResult(db);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) die(db, "copy out");
    PQclear(r);

    /* At least one element, because malloc(0) may return NULL. */
    float *vel = malloc((n ? n : 1) * sizeof *vel);
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && strcmp(keys[end].ticker, keys[start].ticker) == 0) ++end;
        /* Each run of equal tickers is its own series, which relies on the ORDER BY: AAA, AAA, BBB
           gives [0, 2) and [2, 3). */
        Zarn_Avg_Vel(closes + start, length, smooth, (int)(end - start), vel + start);
        for (size_t j = start; j < end && j < start + (size_t)length; ++j) vel[j] = Empty_Value;
        start = end;
    }

    run(db, "DROP TABLE IF EXISTS roundtrip_results", PGRES_COMMAND_OK);
    run(db, "CREATE UNLOGGED TABLE roundtrip_results (ticker text, day integer, avg_vel real)",
        PGRES_COMMAND_OK);
    run(db, "COPY roundtrip_results FROM STDIN", PGRES_COPY_IN);
    char buffer[1 << 16];
    size_t used = 0;
    for (size_t j = 0; j < n; ++j) {
        /* The longest row fits: 31 characters of ticker, 20 of day, 15 of value, two tabs and a
           newline make 69. Nine significant digits bring a float back exactly. */
        char row[96];
        int m = vel[j] == Empty_Value
                    ? snprintf(row, sizeof row, "%s\t%lld\t\\N\n", keys[j].ticker, keys[j].day)
                    : snprintf(row, sizeof row, "%s\t%lld\t%.9g\n", keys[j].ticker, keys[j].day,
                               (double)vel[j]);
        /* Flushes before the append, so a row is never split between two sends. */
        if (used + (size_t)m > sizeof buffer) {
            if (PQputCopyData(db, buffer, (int)used) != 1) die(db, "copy in");
            used = 0;
        }
        memcpy(buffer + used, row, (size_t)m);
        used += (size_t)m;
    }
    if (used && PQputCopyData(db, buffer, (int)used) != 1) die(db, "copy in");
    if (PQputCopyEnd(db, NULL) != 1) die(db, "copy end");
    /* The server's verdict on the rows arrives only here, after the end marker. */
    r = PQgetResult(db);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) die(db, "copy in");
    PQclear(r);
    printf("%zu\n", n);
    PQfinish(db);
    return 0;
}
