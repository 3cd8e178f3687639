/*
 * c_call.c - the C calls the Java benchmark (bench/java) is measured
 * against, timed in the same run: the engine's zarn_batch as the binding
 * calls it (gaps skipped, NaN fill), the library's Zarn_Avg_Vel and
 * Zarn_Avg_Acc, and one engine stream update, on the random walk of
 * Plain.randomWalk, Smooth 3.
 *
 *   c_call BARS LENGTH   prints  <name> <median ns> <best ns>  lines, per call
 *
 * over 21 rounds, a round being as many calls as fill about 20 ms, over one
 * output array. On a busy machine the best round is the steadier figure.
 */
#define _POSIX_C_SOURCE 199309L
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <zarn.h>
#include <zarn_engine.h>

static float *random_walk(int count) {
    float *x = malloc((size_t)count * sizeof *x);
    uint64_t state = 2024;
    float price = 1000.0f;
    for (int j = 0; j < count; j++) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        float u = (float)(state >> 40) / 16777216.0f;
        price = price + (u - 0.5f) * 2.0f;
        x[j] = price;
    }
    return x;
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static int compare(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

enum { ENGINE_VEL, ENGINE_ACC, EXPORT_VEL, EXPORT_ACC, STREAM_VEL, STREAM_ACC };

static zarn_stream *streams[2];
static unsigned bar;

static void call(int which, const float *x, int count, int length, float *out) {
    switch (which) {
    case STREAM_VEL:
    case STREAM_ACC:
        zarn_stream_update(streams[which - STREAM_VEL], x[bar++ % (unsigned)count], out);
        break;
    case ENGINE_VEL:
    case ENGINE_ACC:
        zarn_batch(which == ENGINE_VEL ? ZARN_VELOCITY : ZARN_ACCELERATION, x, (size_t)count, length, 3,
                   ZARN_GAPS_SKIP, ZARN_SEED_VALUE, NAN, out);
        break;
    case EXPORT_VEL:
        Zarn_Avg_Vel(x, length, 3, count, out);
        break;
    default:
        Zarn_Avg_Acc(x, length, 3, count, out);
    }
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: c_call BARS LENGTH\n");
        return 2;
    }
    int count = atoi(argv[1]), length = atoi(argv[2]);
    float *x = random_walk(count);
    float *out = malloc((size_t)count * sizeof *out);
    const char *names[] = {"zarn_batch_velocity", "zarn_batch_acceleration", "Zarn_Avg_Vel",
                           "Zarn_Avg_Acc", "zarn_stream_update_velocity", "zarn_stream_update_acceleration"};
    for (int kind = 0; kind < 2; kind++)
        zarn_stream_new(kind, length, 3, ZARN_GAPS_SKIP, ZARN_SEED_VALUE, NAN, &streams[kind]);
    for (int which = 0; which < 6; which++) {
        /* Warm up, and find how many calls fill about 20 ms. */
        long calls = 1;
        for (;;) {
            double t0 = now();
            for (long i = 0; i < calls; i++) call(which, x, count, length, out);
            if (now() - t0 > 0.02) break;
            calls *= 2;
        }
        double rounds[21];
        for (int r = 0; r < 21; r++) {
            double t0 = now();
            for (long i = 0; i < calls; i++) call(which, x, count, length, out);
            rounds[r] = (now() - t0) / (double)calls;
        }
        qsort(rounds, 21, sizeof rounds[0], compare);
        printf("%s %.1f %.1f\n", names[which], rounds[10] * 1e9, rounds[0] * 1e9);
    }
    zarn_stream_free(streams[0]);
    zarn_stream_free(streams[1]);
    free(out);
    free(x);
    return 0;
}
