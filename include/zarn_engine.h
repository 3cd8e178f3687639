/*
 * zarn_engine.h - the engine: streams, gap policies and checked batch calls
 * over the two indicators of zarn.h, as a small C interface that every
 * binding wraps.
 *
 * Library: zarn_engine (libzarn_engine.so, zarn_engine.dll, the exports of
 * the WebAssembly modules). It holds its own copy of the arithmetic, so a
 * program links it alone; its results are the bits of Zarn_Avg_Vel and
 * Zarn_Avg_Acc.
 *
 * Rules of every call:
 *   - It returns an int status, ZARN_OK or one of the ZARN_E_* codes below.
 *     On failure zarn_last_error() gives a text naming the argument, valid
 *     on the calling thread until its next failed engine call (a call that
 *     succeeds leaves it as it was: test the status, not the text);
 *     nothing that the call was to write has been written (outputs and
 *     streams are as they were), except where a function says otherwise.
 *   - Nothing is thrown and nothing aborts: an allocation that fails is
 *     ZARN_E_MEMORY.
 *   - The arithmetic runs in the defined mode (round to nearest, no
 *     flush-to-zero, no denormals-are-zero) whatever the calling thread's
 *     floating-point control state, which is restored on return (the
 *     exception flags the call raised are kept). A program linked with
 *     -ffast-math (whose start-up code sets flush-to-zero) still gets the
 *     defined bits. Zarn_Avg_Vel and Zarn_Avg_Acc themselves never touch
 *     the control state: see ZARN_DEFINED_ARITHMETIC in zarn.h.
 *   - A stream handle is used by one thread at a time. A call on a handle
 *     that another thread is using is refused with ZARN_E_BUSY and changes
 *     nothing; different handles may be used from different threads.
 *
 * Values without a result (the markers of zarn.h) are written as the
 * `empty` value a call or stream is given: Empty_Value for the C
 * functions' bits, or a NaN, or any value the binding's users expect.
 */
#ifndef ZARN_ENGINE_H
#define ZARN_ENGINE_H

#include <stddef.h>

#include "zarn.h"

#if defined(_WIN32)
#  if defined(ZARN_BUILDING_ENGINE) || defined(ZARN_ENGINE_STATIC)
#    define ZARN_ENGINE_API
#  else
#    define ZARN_ENGINE_API __declspec(dllimport)
#  endif
#elif defined(ZARN_BUILDING_ENGINE) && defined(__GNUC__)
#  define ZARN_ENGINE_API __attribute__((visibility("default")))
#else
#  define ZARN_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define ZARN_OK 0
#define ZARN_E_ARGUMENT 1 /* an argument is null or out of range */
#define ZARN_E_GAP 2      /* a NaN under ZARN_GAPS_ERROR; zarn_last_error_index() */
#define ZARN_E_MEMORY 3   /* an allocation failed */
#define ZARN_E_BUSY 4     /* the stream is in use by another thread */
#define ZARN_E_STATE 5    /* saved bytes truncated, foreign or inconsistent */
#define ZARN_E_VERSION 6  /* saved bytes of a newer format than this engine reads */
#define ZARN_E_INTERRUPTED 7 /* the host's check stopped zarn_batch_interruptible */

/* The indicators. */
#define ZARN_VELOCITY 0
#define ZARN_ACCELERATION 1

/* What a gap (a NaN input value) does.
 *   PROPAGATE: it is a number, as the C functions take it (one NaN makes
 *              every later value NaN).
 *   SKIP:      the indicator is computed over the series without its gaps;
 *              each result goes to its bar and gap bars get `empty`. A
 *              stream returns `empty` for a gap and keeps its state.
 *   ERROR:     ZARN_E_GAP, naming the gap's bar; nothing is written or fed.
 * Without gaps all three give the same bits. */
#define ZARN_GAPS_PROPAGATE 0
#define ZARN_GAPS_SKIP 1
#define ZARN_GAPS_ERROR 2

/* The velocity's bar Length, the unscaled mean slope that seeds the
 * smoothing: VALUE keeps it (the C functions' output), EMPTY writes `empty`
 * there instead, so that every value is in the scaled units. The
 * acceleration has no such bar and ignores it. */
#define ZARN_SEED_VALUE 0
#define ZARN_SEED_EMPTY 1

/* The text of this thread's last failed engine call ("" if none). */
ZARN_ENGINE_API const char *zarn_last_error(void);

/* The bar a ZARN_E_GAP named (index into the call's input, or the count of
 * bars fed to the stream before the gap); -1 after any other failure. */
ZARN_ENGINE_API long long zarn_last_error_index(void);

/* The engine's version, ZARN_VERSION_STRING of the zarn.h it was built with. */
ZARN_ENGINE_API const char *zarn_engine_version(void);

/* ---------------------------------------------------------------- batch */

/*
 * One indicator over count values under a gap policy, into output (count
 * values). Length within 1 ... ZARN_MAX_LENGTH, Smooth within
 * 1 ... ZARN_MAX_SMOOTH, count at most ZARN_MAX_COUNT (input and output may
 * be null when count is 0). The velocity's output must not overlap its
 * input; the acceleration's may be the input itself (no other overlap).
 */
ZARN_ENGINE_API int zarn_batch(int kind, const float *input, size_t count, int length, int smooth,
                               int gaps, int seed, float empty, float *output);

/* zarn_batch for a host that cancels long calls (a database's statement
 * timeout or cancel request): the same bits, computed in blocks of bars,
 * oldest first, with interrupted(context) called on the calling thread
 * between two blocks (every few milliseconds of work, whatever Length).
 * When it returns nonzero the call stops with ZARN_E_INTERRUPTED; output
 * is then unspecified (partly written). interrupted must not be null. The
 * acceleration takes count floats of scratch here (ZARN_E_MEMORY without
 * them). */
ZARN_ENGINE_API int zarn_batch_interruptible(int kind, const float *input, size_t count,
                                             int length, int smooth, int gaps, int seed,
                                             float empty, float *output,
                                             int (*interrupted)(void *), void *context);

/* The same over binary64 input, each value rounded to the nearest float
 * (a finite value beyond float's range becomes an infinity). */
ZARN_ENGINE_API int zarn_batch_f64(int kind, const double *input, size_t count, int length,
                                   int smooth, int gaps, int seed, float empty, float *output);

/* Both indicators in one pass: the velocity is computed once and both
 * series are written, velocity and acceleration (two arrays of count
 * values that overlap neither each other nor the input). */
ZARN_ENGINE_API int zarn_batch_vel_acc(const float *input, size_t count, int length, int smooth,
                                       int gaps, int seed, float empty, float *velocity,
                                       float *acceleration);

/* The index of the first NaN of values[0, count), or count when there is none. */
ZARN_ENGINE_API size_t zarn_find_gap(const float *values, size_t count);

/* -------------------------------------------------------------- streams */

/*
 * A stream: one indicator a bar at a time. zarn_stream_update(s, x) gives
 * the value the batch call (same kind, Length, Smooth, gaps, seed, empty)
 * gives that bar of the whole series fed so far, with the same bits. A
 * stream keeps the last Length values it took (and for the
 * acceleration the last Length smoothed velocities); its memory grows
 * as bars come, so a stream at ZARN_MAX_LENGTH costs little until bars
 * arrive.
 */
typedef struct zarn_stream zarn_stream;

/* A new stream into *out (set to null on failure). */
ZARN_ENGINE_API int zarn_stream_new(int kind, int length, int smooth, int gaps, int seed,
                                    float empty, zarn_stream **out);

/* Releases a stream; null is fine. Not to be called while another thread
 * uses it. */
ZARN_ENGINE_API void zarn_stream_free(zarn_stream *stream);

/* An independent copy, in its present state, into *out. */
ZARN_ENGINE_API int zarn_stream_copy(zarn_stream *stream, zarn_stream **out);

/* Feeds x; *out receives its bar's value. */
ZARN_ENGINE_API int zarn_stream_update(zarn_stream *stream, float x, float *out);

/* Feeds values[0, count) in turn, out[j] receiving each one's value (out
 * may be values itself). With ZARN_GAPS_ERROR a gap among them is refused
 * before any of them is fed. */
ZARN_ENGINE_API int zarn_stream_update_many(zarn_stream *stream, const float *values,
                                            size_t count, float *out);

/* The value the stream would give if its next bar closed at x, without
 * feeding it: for a live chart's forming bar. The state is unchanged. */
ZARN_ENGINE_API int zarn_stream_preview(zarn_stream *stream, float x, float *out);

/* Back to the state of a new stream with the same settings. */
ZARN_ENGINE_API int zarn_stream_reset(zarn_stream *stream);

/* What a stream is and where it stands. */
typedef struct zarn_stream_info {
    int kind;
    int length;
    int smooth;
    int gaps;
    int seed;
    float empty;
    unsigned long long fed;   /* updates, gaps included */
    unsigned long long taken; /* bars that entered the computation */
    int ready;                /* whether the last update gave a value */
} zarn_stream_info;

ZARN_ENGINE_API int zarn_stream_get_info(zarn_stream *stream, zarn_stream_info *info);

/*
 * The stream's state as bytes, in one versioned, little-endian format that
 * every binding and platform reads. With buffer null (or capacity too
 * small, then ZARN_E_ARGUMENT) *size receives the bytes needed; otherwise
 * the state is written and *size is what was written.
 */
ZARN_ENGINE_API int zarn_stream_save(zarn_stream *stream, void *buffer, size_t capacity,
                                     size_t *size);

/* A stream from saved bytes into *out. The bytes are untrusted: anything
 * truncated, foreign or inconsistent is ZARN_E_STATE, a newer format
 * ZARN_E_VERSION. */
ZARN_ENGINE_API int zarn_stream_load(const void *buffer, size_t size, zarn_stream **out);

/* -------------------------------------------------------------- kernels */

/* The name of the kernel the engine's calls run on ("scalar", "sse2",
 * "avx2", "avx512", "neon", "simd128", ...): the fastest this CPU runs on a
 * long series (a call of fewer than 256 bars may take a narrower one: AVX2
 * where this is AVX-512), unless zarn_set_kernel chose one. */
ZARN_ENGINE_API const char *zarn_kernel_name(void);

/* For diagnosis: run the engine's later calls (all threads) on the named
 * kernel, or on the CPU's choice again with null or "auto". A kernel this
 * build lacks or this CPU cannot run is ZARN_E_ARGUMENT. Every kernel
 * gives the same bits. */
ZARN_ENGINE_API int zarn_set_kernel(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* ZARN_ENGINE_H */
