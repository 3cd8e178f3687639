#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "indicators/pipelines.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace zarn::engine {
namespace {

// The first bar with a value, under the seed choice.
std::size_t first_value(int kind, int length, int seed) {
    const auto len = static_cast<std::size_t>(length);
    if (kind == ZARN_ACCELERATION) return 2 * len + 1;
    return seed == ZARN_SEED_EMPTY ? len + 1 : len;
}

bool same_bits(float a, float b) { return series::float_bits(a) == series::float_bits(b); }

// Bars between two interrupt checks: about 2^22 slope terms (a few
// milliseconds), in whole blocks of the kernels.
std::size_t bars_per_check(int length) {
    const std::size_t terms = std::size_t{1} << 22;
    const std::size_t blocks = terms / (series::block_bars * static_cast<std::size_t>(length));
    return series::block_bars * (blocks > 0 ? blocks : 1);
}

// The pipelines of indicators::avg_vel and avg_acc (the acceleration's
// unfused form, velocities first) in blocks of bars, oldest first, asking
// stop between blocks. The same passes on the same values: the same bits.
int compute_in_blocks(int kind, const float* input, std::size_t n, int length, int smooth,
                      float* output, series::kernel k, const interrupt& stop) {
    const auto len = static_cast<std::size_t>(length);
    const std::size_t step = bars_per_check(length);
    const float alpha = series::smoothing_alpha(smooth);
    const auto interrupted = [&](std::size_t hi) { return hi < n && stop.check(stop.context) != 0; };
    if (kind == ZARN_VELOCITY) {
        series::fill_empty(output, 0, std::min(len, n));
        auto s = series::velocity_smoothing(alpha, length);
        for (std::size_t lo = len, hi; lo < n; lo = hi) {
            hi = std::min(n, lo + step);
            series::avg_slope_smooth(k, input, output, lo, hi, length, series::arrays::apart, s);
            if (interrupted(hi)) return fail(ZARN_E_INTERRUPTED, "interrupted at bar %zu of %zu", hi, n);
        }
        return ZARN_OK;
    }
    const std::size_t first = 2 * len + 1;
    if (n > first) {
        float* v = indicators::allocate_scratch(static_cast<int>(n));
        if (v == nullptr) return fail(ZARN_E_MEMORY, "out of memory for the velocities");
        auto s = series::unscaled_smoothing(alpha);
        for (std::size_t lo = len, hi; lo < n; lo = hi) {
            hi = std::min(n, lo + step);
            series::avg_slope_smooth(k, input, v, lo, hi, length, series::arrays::apart, s);
            if (interrupted(hi)) {
                indicators::release_scratch(v);
                return fail(ZARN_E_INTERRUPTED, "interrupted at bar %zu of %zu", hi, n);
            }
        }
        for (std::size_t lo = first, hi; lo < n; lo = hi) {
            hi = std::min(n, lo + step);
            series::avg_slope_pass(k, v, output, lo, hi, length, series::arrays::apart);
            indicators::scale_acceleration(output, lo, hi);
            if (interrupted(hi)) {
                indicators::release_scratch(v);
                return fail(ZARN_E_INTERRUPTED, "interrupted at bar %zu of %zu", hi, n);
            }
        }
        indicators::release_scratch(v);
    }
    series::fill_empty(output, 0, std::min(first, n));
    return ZARN_OK;
}

// The indicator over n values without gaps, into output; the bars before
// the first value get empty. With stop, in blocks that it may interrupt.
int compute(int kind, const float* input, std::size_t n, int length, int smooth, int seed,
            float empty, float* output, const interrupt* stop) {
    const int count = static_cast<int>(n);
    const series::kernel k = current_kernel(length, count);
    if (stop != nullptr) {
        if (const int status = compute_in_blocks(kind, input, n, length, smooth, output, k, *stop);
            status != ZARN_OK)
            return status;
    } else if (kind == ZARN_VELOCITY) {
        indicators::avg_vel(input, length, smooth, count, output, k);
    } else {
        float* scratch = indicators::acceleration_has_values(length, count)
                             ? indicators::allocate_scratch(count)
                             : nullptr;
        indicators::avg_acc(input, length, smooth, count, output, scratch, k);
        indicators::release_scratch(scratch);
    }
    const std::size_t first = std::min(first_value(kind, length, seed), n);
    if (!same_bits(empty, Empty_Value) || seed == ZARN_SEED_EMPTY)
        std::fill(output, output + first, empty);
    return ZARN_OK;
}

bool overlap(const float* a, std::size_t na, const float* b, std::size_t nb) {
    return series::overlap({a, na}, {b, nb});
}

int check_batch(int kind, const float* input, std::size_t count, int length, int smooth, int gaps,
                int seed) {
    if (const int status = check_kind(kind); status != ZARN_OK) return status;
    if (const int status = check_settings(length, smooth, gaps, seed); status != ZARN_OK)
        return status;
    if (count > static_cast<std::size_t>(ZARN_MAX_COUNT))
        return fail(ZARN_E_ARGUMENT, "count %zu is beyond ZARN_MAX_COUNT (2^31 - 1)", count);
    if (count > 0 && input == nullptr) return fail(ZARN_E_ARGUMENT, "input is null");
    return ZARN_OK;
}

// The kept values of input (no gaps), in a new array of *kept values: each
// stretch between gaps found by the gap scan and copied whole.
float* without_gaps(const float* input, std::size_t count, std::size_t first_gap, std::size_t* kept) {
    auto* values = static_cast<float*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(float)));
    if (values == nullptr) return nullptr;
    std::memcpy(values, input, first_gap * sizeof(float));
    std::size_t k = first_gap;
    for (std::size_t at = first_gap + 1; at < count;) {
        const std::size_t end = at + find_gap(input + at, count - at);
        std::memcpy(values + k, input + at, (end - at) * sizeof(float));
        k += end - at;
        at = end + 1;
    }
    *kept = k;
    return values;
}

// results[k] to the k-th bar without a gap, empty to the gaps (the first at
// first_gap), stretch by stretch. A stretch's input bars and the gap after
// it are read before any of them is written, so output may be input.
void scatter(const float* input, std::size_t count, std::size_t first_gap, const float* results,
             float empty, float* output) {
    std::size_t k = 0;
    for (std::size_t at = 0, end = first_gap;;) {
        std::memcpy(output + at, results + k, (end - at) * sizeof(float));
        k += end - at;
        if (end == count) break;
        output[end] = empty;
        at = end + 1;
        end = at + find_gap(input + at, count - at);
    }
}

}  // namespace

std::size_t find_gap(const float* values, std::size_t count) {
    std::size_t lo = 0;
#if defined(__wasm_simd128__)
    // The SIMD128 module: 16 values a step, four lanes of four comparisons
    // (NaN is the one value unequal to itself) and one test; clang 14
    // vectorizes the blocks below into a scan 1.7 times slower.
    for (; lo + 16 <= count; lo += 16) {
        const v128_t a = wasm_v128_load(values + lo), b = wasm_v128_load(values + lo + 4);
        const v128_t c = wasm_v128_load(values + lo + 8), d = wasm_v128_load(values + lo + 12);
        const v128_t nan = wasm_v128_or(wasm_v128_or(wasm_f32x4_ne(a, a), wasm_f32x4_ne(b, b)),
                                        wasm_v128_or(wasm_f32x4_ne(c, c), wasm_f32x4_ne(d, d)));
        if (wasm_v128_any_true(nan)) break;
    }
#elif defined(__SSE2__)
    // 64 values a step: sixteen quiet unordered comparisons ORed, one
    // movemask. About 2.4 times faster than the compiler's vectorization of
    // the portable loop below.
    for (; lo + 64 <= count; lo += 64) {
        __m128 any = _mm_setzero_ps();
        for (std::size_t j = lo; j < lo + 64; j += 16) {
            const __m128 a = _mm_loadu_ps(values + j), b = _mm_loadu_ps(values + j + 4);
            const __m128 c = _mm_loadu_ps(values + j + 8), d = _mm_loadu_ps(values + j + 12);
            any = _mm_or_ps(any, _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(a, a), _mm_cmpunord_ps(b, b)),
                                           _mm_or_ps(_mm_cmpunord_ps(c, c), _mm_cmpunord_ps(d, d))));
        }
        if (_mm_movemask_ps(any) != 0) break;
    }
#elif defined(__aarch64__)
    // 64 values a step: a lane stays all ones while its values equal
    // themselves (NaN is the one that does not).
    for (; lo + 64 <= count; lo += 64) {
        uint32x4_t all = vdupq_n_u32(~0u);
        for (std::size_t j = lo; j < lo + 64; j += 16) {
            const float32x4_t a = vld1q_f32(values + j), b = vld1q_f32(values + j + 4);
            const float32x4_t c = vld1q_f32(values + j + 8), d = vld1q_f32(values + j + 12);
            all = vandq_u32(all, vandq_u32(vandq_u32(vceqq_f32(a, a), vceqq_f32(b, b)),
                                           vandq_u32(vceqq_f32(c, c), vceqq_f32(d, d))));
        }
        if (vminvq_u32(all) == 0) break;
    }
#else
    // Blocks of 64 tested with an OR the compiler vectorizes, then the one
    // that has a gap searched bar by bar.
    constexpr std::size_t block = 64;
    for (; lo + block <= count; lo += block) {
        std::uint32_t any = 0;
        for (std::size_t j = lo; j < lo + block; ++j) {
            std::uint32_t b;
            std::memcpy(&b, values + j, sizeof b);
            any |= (b & 0x7FFFFFFFu) > 0x7F800000u ? 1u : 0u;
        }
        if (any != 0) break;
    }
#endif
    for (; lo < count; ++lo)
        if (is_gap(values[lo])) return lo;
    return count;
}

int batch(int kind, const float* input, std::size_t count, int length, int smooth, int gaps,
          int seed, float empty, float* output, const interrupt* stop) {
    if (const int status = check_batch(kind, input, count, length, smooth, gaps, seed);
        status != ZARN_OK)
        return status;
    if (count > 0 && output == nullptr) return fail(ZARN_E_ARGUMENT, "output is null");
    if (kind == ZARN_VELOCITY ? overlap(input, count, output, count)
                              : overlap(input, count, output, count) && input != output)
        return fail(ZARN_E_ARGUMENT, kind == ZARN_VELOCITY
                                         ? "output overlaps the input"
                                         : "output partly overlaps the input (it may be the input itself)");
    if (count == 0) return ZARN_OK;
    const std::size_t gap = gaps == ZARN_GAPS_PROPAGATE ? count : find_gap(input, count);
    if (gap == count) return compute(kind, input, count, length, smooth, seed, empty, output, stop);
    if (gaps == ZARN_GAPS_ERROR) return fail_gap(gap, "input");
    std::size_t kept = 0;
    float* values = without_gaps(input, count, gap, &kept);
    if (values == nullptr) return fail(ZARN_E_MEMORY, "out of memory for the series without its gaps");
    auto* results = static_cast<float*>(std::malloc(std::max<std::size_t>(kept, 1) * sizeof(float)));
    if (results == nullptr) {
        std::free(values);
        return fail(ZARN_E_MEMORY, "out of memory for the series without its gaps");
    }
    const int status = compute(kind, values, kept, length, smooth, seed, empty, results, stop);
    if (status == ZARN_OK) scatter(input, count, gap, results, empty, output);
    std::free(results);
    std::free(values);
    return status;
}

int batch_vel_acc(const float* input, std::size_t count, int length, int smooth, int gaps,
                  int seed, float empty, float* velocity, float* acceleration) {
    if (const int status = check_batch(ZARN_VELOCITY, input, count, length, smooth, gaps, seed);
        status != ZARN_OK)
        return status;
    if (count > 0 && (velocity == nullptr || acceleration == nullptr))
        return fail(ZARN_E_ARGUMENT, velocity == nullptr ? "velocity is null" : "acceleration is null");
    if (overlap(input, count, velocity, count) || overlap(input, count, acceleration, count) ||
        overlap(velocity, count, acceleration, count))
        return fail(ZARN_E_ARGUMENT, "the input, velocity and acceleration arrays overlap");
    if (count == 0) return ZARN_OK;
    const std::size_t gap = gaps == ZARN_GAPS_PROPAGATE ? count : find_gap(input, count);
    if (gap < count && gaps == ZARN_GAPS_ERROR) return fail_gap(gap, "input");
    const float* values = input;
    float* kept_values = nullptr;
    std::size_t kept = count;
    float *vel = velocity, *acc = acceleration, *results = nullptr;
    if (gap < count) {
        kept_values = without_gaps(input, count, gap, &kept);
        results = static_cast<float*>(std::malloc(2 * std::max<std::size_t>(kept, 1) * sizeof(float)));
        if (kept_values == nullptr || results == nullptr) {
            std::free(kept_values);
            std::free(results);
            return fail(ZARN_E_MEMORY, "out of memory for the series without its gaps");
        }
        values = kept_values;
        vel = results;
        acc = results + kept;
    }
    indicators::avg_vel_acc(values, length, smooth, static_cast<int>(kept), vel, acc,
                            current_kernel(length, static_cast<int>(kept)));
    const bool refill = !same_bits(empty, Empty_Value) || seed == ZARN_SEED_EMPTY;
    if (refill) {
        std::fill(vel, vel + std::min(first_value(ZARN_VELOCITY, length, seed), kept), empty);
        std::fill(acc, acc + std::min(first_value(ZARN_ACCELERATION, length, seed), kept), empty);
    }
    if (gap < count) {
        scatter(input, count, gap, vel, empty, velocity);
        scatter(input, count, gap, acc, empty, acceleration);
        std::free(results);
        std::free(kept_values);
    }
    return ZARN_OK;
}

}  // namespace zarn::engine
