// Built with the flags of the AVX-512 kernel, on x86 only.
#define ZARN_SIMD_AVX2 1
// Both macros stand before the include of simd_ops.h, so that header is read with them set.
#define ZARN_SIMD_AVX512 1
#include "quotient_sweep.h"
#include "kernels/simd_ops.h"

namespace zarn::test {

using ops = series::avx512_ops;

std::uint64_t quotient_mismatches_avx512(std::int32_t k, std::uint32_t first, std::uint32_t count,
                                         std::uint32_t step) {
    // The divisor goes to float once, and both quotients below use it: the factors zh and zl
    // derive from kv, and the true division takes kv itself.
    const __m512 kv = ops::set1(static_cast<float>(k));
    __m512 zh, zl;
    ops::factors(kv, zh, zl);
    const auto s = static_cast<int>(step);
    // Lane j holds the bit pattern first + j * step, wrapping modulo 2^32. With first 100 and step
    // 3 the lanes are 100, 103, ... 145, and the next vector starts at 148.
    __m512i bits = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)),
                                    _mm512_mullo_epi32(_mm512_set1_epi32(s),
                                                       _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                                         12, 13, 14, 15)));
    const __m512i next = _mm512_set1_epi32(16 * s);
    std::uint64_t bad = 0;
    for (std::uint32_t i = 0; i < count; i += 16) {
        // count is a multiple of 8: the last step may take half the lanes.
        const __mmask16 live = count - i >= 16 ? 0xFFFF : 0x00FF;
        const __m512 d = _mm512_castsi512_ps(bits);
        const __m512i q = _mm512_castps_si512(ops::fast_quotient(d, zh, zl));
        const __m512i r = _mm512_castps_si512(ops::div(d, kv));
        // Comparing bits as integers makes +0 and -0 differ and lets identical NaNs match, which a
        // float comparison would reverse.
        const __mmask16 differ = _mm512_mask_cmpneq_epi32_mask(live, q, r);
        bad += static_cast<std::uint64_t>(__builtin_popcount(static_cast<unsigned>(differ)));
        bits = _mm512_add_epi32(bits, next);
    }
    return bad;
}

float fast_quotient_avx512(std::int32_t k, float d) {
    __m512 zh, zl;
    ops::factors(ops::set1(static_cast<float>(k)), zh, zl);
    return _mm512_cvtss_f32(ops::fast_quotient(ops::set1(d), zh, zl));
}

}  // namespace zarn::test
