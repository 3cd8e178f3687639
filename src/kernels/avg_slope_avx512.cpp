// The slope pass on AVX-512 (F and VL) and FMA, the only translation unit
// built with them.
#include "series/float_model.h"

#if defined(ZARN_X86)
#define ZARN_SIMD_AVX2 1
#define ZARN_SIMD_AVX512 1
#include "slope_pass_simd.h"

namespace zarn::series {

bool fast_quotient_inputs_avx512(const float* x, std::size_t first, std::size_t last) {
    // Bad: a magnitude neither 0 nor within [below, above], one unsigned
    // compare of its distance from below.
    const __m512i magnitude = _mm512_set1_epi32(0x7FFFFFFF);
    const __m512i below = _mm512_set1_epi32(static_cast<int>(fast_quotient_min_bits));
    const __m512i span = _mm512_set1_epi32(static_cast<int>(fast_quotient_max_bits - fast_quotient_min_bits));
    std::size_t i = first;
    while (last - i >= 16) {
        const std::size_t whole = (last - i) / 16 * 16;
        const std::size_t stop = i + (whole < 2048 ? whole : 2048);
        __mmask16 bad = 0;
        for (; i < stop; i += 16) {
            const __m512i a = _mm512_and_si512(_mm512_loadu_si512(x + i), magnitude);
            bad |= _mm512_mask_cmpgt_epu32_mask(_mm512_test_epi32_mask(a, a), _mm512_sub_epi32(a, below), span);
        }
        if (bad != 0) return false;
    }
    return fast_quotient_inputs(x, i, last);
}

void avg_slope_pass_avx512(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, const pass_plan& plan) {
    slope_pass<avx512_ops>(x, static_cast<std::size_t>(length), plan).run(y, begin, end);
}

std::size_t avg_slope_smooth_avx512(const float* x, float* y, std::size_t begin, std::size_t end,
                                    std::int32_t length, const pass_plan& plan, smoothing& s) {
    return slope_pass<avx512_ops>(x, static_cast<std::size_t>(length), plan).run_smoothing(y, begin, end, s);
}

}  // namespace zarn::series
#endif
