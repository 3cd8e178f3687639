// Built with the flags of the AVX2 kernel, on x86 only.
#define ZARN_SIMD_AVX2 1
#include "quotient_sweep.h"
#include "kernels/simd_ops.h"

namespace zarn::test {

using ops = series::avx2_ops;

std::uint64_t quotient_mismatches_avx2(std::int32_t k, std::uint32_t first, std::uint32_t count,
                                       std::uint32_t step) {
    // k is widened once and shared: the factors derived from it and the reference division both
    // use this same vector.
    const __m256 kv = ops::set1(static_cast<float>(k));
    __m256 zh, zl;
    ops::factors(kv, zh, zl);
    const auto s = static_cast<int>(step);
    // Lane j starts at first + j * step and each round adds 8 * step, so no dividend is skipped or
    // repeated: first 100 and step 3 give 100 to 121, then 124 to 145.
    __m256i bits = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)),
                                    _mm256_setr_epi32(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s));
    const __m256i next = _mm256_set1_epi32(8 * s);
    std::uint64_t bad = 0;
    for (std::uint32_t i = 0; i < count; i += 8) {
        const __m256 d = _mm256_castsi256_ps(bits);
        const __m256i q = _mm256_castps_si256(ops::fast_quotient(d, zh, zl));
        const __m256i r = _mm256_castps_si256(ops::div(d, kv));
        // Comparing the bits as integers lets equal NaNs match and tells +0 from -0, which a float
        // comparison would not.
        const int same = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(q, r)));
        // The complement also sets the bits above the eight lanes, hence the mask: same = 0xFD
        // leaves 0x02, one mismatch.
        bad += static_cast<std::uint64_t>(__builtin_popcount(static_cast<unsigned>(~same) & 0xFFu));
        bits = _mm256_add_epi32(bits, next);
    }
    return bad;
}

// All lanes hold the same dividend, so reading the lowest one is enough.
float fast_quotient_avx2(std::int32_t k, float d) {
    __m256 zh, zl;
    ops::factors(ops::set1(static_cast<float>(k)), zh, zl);
    return _mm256_cvtss_f32(ops::fast_quotient(ops::set1(d), zh, zl));
}

}  // namespace zarn::test
