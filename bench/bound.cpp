// The floors no exact velocity can beat on this CPU. The slope bound is a
// subtraction and an addition per look-back, six groups of vectors with the
// newest values and the sums in registers, over one window of bars that
// stays in the first-level cache. The chain floor is the smoothing's
// recurrence one bar after the other: its latency.
#include "plain.h"

#include <algorithm>

#if defined(__x86_64__) || (defined(__i386__) && defined(__AVX2__))
#include <immintrin.h>
#define ZARN_BOUND_AVX2 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define ZARN_BOUND_NEON 1
#endif

namespace zarn::bench {
namespace {

constexpr std::size_t window = 2048;

#if defined(ZARN_BOUND_AVX2)
using V = __m256;
constexpr std::size_t lanes = 8;
V load(const float* p) { return _mm256_loadu_ps(p); }
void store(float* p, V v) { _mm256_storeu_ps(p, v); }
V sub(V a, V b) { return _mm256_sub_ps(a, b); }
V add(V a, V b) { return _mm256_add_ps(a, b); }
V zero() { return _mm256_setzero_ps(); }
#elif defined(ZARN_BOUND_NEON)
using V = float32x4_t;
constexpr std::size_t lanes = 4;
V load(const float* p) { return vld1q_f32(p); }
void store(float* p, V v) { vst1q_f32(p, v); }
V sub(V a, V b) { return vsubq_f32(a, b); }
V add(V a, V b) { return vaddq_f32(a, b); }
V zero() { return vdupq_n_f32(0.0f); }
#endif

}  // namespace

#if defined(ZARN_BOUND_AVX2) || defined(ZARN_BOUND_NEON)
bool have_bound() { return true; }

// As many bars as [begin, end) holds, all within the first window after begin.
void bound_slope(const float* x, float* y, std::size_t begin, std::size_t end, int length) {
    constexpr std::size_t G = 6 * lanes;
    const auto len = static_cast<std::size_t>(length);
    const std::size_t span = std::min(end - begin, window) / G * G;
    if (span == 0) return;
    for (std::size_t done = 0; done + G <= end - begin; done += span) {
        const std::size_t stop = std::min(span, (end - begin - done) / G * G);
        for (std::size_t i = 0; i < stop; i += G) {
            const float* xj = x + begin + i;
            V c0 = load(xj), c1 = load(xj + lanes), c2 = load(xj + 2 * lanes), c3 = load(xj + 3 * lanes),
              c4 = load(xj + 4 * lanes), c5 = load(xj + 5 * lanes);
            V s0 = zero(), s1 = zero(), s2 = zero(), s3 = zero(), s4 = zero(), s5 = zero();
            for (std::size_t k = 1; k <= len; ++k) {
                const float* o = xj - k;
                s0 = add(sub(c0, load(o)), s0);
                s1 = add(sub(c1, load(o + lanes)), s1);
                s2 = add(sub(c2, load(o + 2 * lanes)), s2);
                s3 = add(sub(c3, load(o + 3 * lanes)), s3);
                s4 = add(sub(c4, load(o + 4 * lanes)), s4);
                s5 = add(sub(c5, load(o + 5 * lanes)), s5);
            }
            float* yj = y + begin + i;
            store(yj, s0), store(yj + lanes, s1), store(yj + 2 * lanes, s2);
            store(yj + 3 * lanes, s3), store(yj + 4 * lanes, s4), store(yj + 5 * lanes, s5);
        }
    }
}
#else
bool have_bound() { return false; }
void bound_slope(const float*, float*, std::size_t, std::size_t, int) {}
#endif

float chain_floor(const float* v, float* y, std::size_t begin, std::size_t end, float alpha) {
    const float keep = 1.0f - alpha;
    float e = v[begin];
    for (std::size_t j = begin + 1; j < end; ++j) y[j] = e = v[j] * alpha + keep * e;
    return e;
}

}  // namespace zarn::bench
