// The floors no exact velocity can beat on this CPU. The slope bound is a
// subtraction and an addition per look-back, six groups of vectors with the
// newest values and the sums in registers, over one window of bars that
// stays in the first-level cache. The chain floor is the smoothing's
// recurrence one bar after the other: its latency.
#include "plain.h"

#include <algorithm>

// The kernels' own vector operations, on the instruction sets with a
// six-group kernel (this file gets the AVX2 flags on x86).
#if defined(ZARN_X86)
#define ZARN_SIMD_AVX2 1
#elif defined(ZARN_AARCH64)
#define ZARN_SIMD_NEON 1
#endif
#include "kernels/simd_ops.h"

namespace zarn::bench {
namespace {

constexpr std::size_t window = 2048;

#if defined(ZARN_SIMD_AVX2)
using ops = series::avx2_ops;
#elif defined(ZARN_SIMD_NEON)
using ops = series::neon_ops;
#endif

}  // namespace

#if defined(ZARN_SIMD_AVX2) || defined(ZARN_SIMD_NEON)
using V = ops::V;
bool have_bound() { return true; }

// As many bars as [begin, end) holds, all within the first window after begin.
void bound_slope(const float* x, float* y, std::size_t begin, std::size_t end, int length) {
    constexpr std::size_t lanes = ops::lanes, G = 6 * lanes;
    const auto len = static_cast<std::size_t>(length);
    const std::size_t span = std::min(end - begin, window) / G * G;
    if (span == 0) return;
    for (std::size_t done = 0; done + G <= end - begin; done += span) {
        const std::size_t stop = std::min(span, (end - begin - done) / G * G);
        for (std::size_t i = 0; i < stop; i += G) {
            const float* xj = x + begin + i;
            const V c0 = ops::load(xj), c1 = ops::load(xj + lanes), c2 = ops::load(xj + 2 * lanes),
                    c3 = ops::load(xj + 3 * lanes), c4 = ops::load(xj + 4 * lanes),
                    c5 = ops::load(xj + 5 * lanes);
            const V zero = ops::set1(0.0f);
            V s0 = zero, s1 = zero, s2 = zero, s3 = zero, s4 = zero, s5 = zero;
            for (std::size_t k = 1; k <= len; ++k) {
                const float* o = xj - k;
                s0 = ops::add(ops::sub(c0, ops::load(o)), s0);
                s1 = ops::add(ops::sub(c1, ops::load(o + lanes)), s1);
                s2 = ops::add(ops::sub(c2, ops::load(o + 2 * lanes)), s2);
                s3 = ops::add(ops::sub(c3, ops::load(o + 3 * lanes)), s3);
                s4 = ops::add(ops::sub(c4, ops::load(o + 4 * lanes)), s4);
                s5 = ops::add(ops::sub(c5, ops::load(o + 5 * lanes)), s5);
            }
            float* yj = y + begin + i;
            ops::store(yj, s0), ops::store(yj + lanes, s1), ops::store(yj + 2 * lanes, s2);
            ops::store(yj + 3 * lanes, s3), ops::store(yj + 4 * lanes, s4), ops::store(yj + 5 * lanes, s5);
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
