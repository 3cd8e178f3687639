// On AArch64 only.
#define ZARN_SIMD_NEON 1
#include "quotient_sweep.h"
#include "kernels/simd_ops.h"

namespace zarn::test {

using ops = series::neon_ops;

std::uint64_t quotient_mismatches_neon(std::int32_t k, std::uint32_t first, std::uint32_t count,
                                       std::uint32_t step) {
    const float32x4_t kv = ops::set1(static_cast<float>(k));
    float32x4_t zh, zl;
    ops::factors(kv, zh, zl);
    // Offsets of the four lanes from first; with step 3 they are 0, 3, 6 and 9, and adding 4 *
    // step = 12 each round continues the run without a hole.
    const std::uint32_t lanes[4] = {0, step, 2 * step, 3 * step};
    uint32x4_t bits = vaddq_u32(vdupq_n_u32(first), vld1q_u32(lanes));
    const uint32x4_t next = vdupq_n_u32(4 * step);
    std::uint64_t bad = 0;
    for (std::uint32_t i = 0; i < count; i += 4) {
        const float32x4_t d = vreinterpretq_f32_u32(bits);
        // Both quotients are compared as integers, so a NaN matches a NaN of the same bits and
        // zeros of opposite sign count as a mismatch.
        const uint32x4_t q = vreinterpretq_u32_f32(ops::fast_quotient(d, zh, zl));
        const uint32x4_t r = vreinterpretq_u32_f32(ops::div(d, kv));
        // Lanes that differ count 1 each.
        bad += vaddvq_u32(vshrq_n_u32(vmvnq_u32(vceqq_u32(q, r)), 31));
        bits = vaddq_u32(bits, next);
    }
    return bad;
}

// Fills all four lanes with d and returns lane 0, since the lanes hold equal results.
float fast_quotient_neon(std::int32_t k, float d) {
    float32x4_t zh, zl;
    ops::factors(ops::set1(static_cast<float>(k)), zh, zl);
    return vgetq_lane_f32(ops::fast_quotient(ops::set1(d), zh, zl), 0);
}

}  // namespace zarn::test
