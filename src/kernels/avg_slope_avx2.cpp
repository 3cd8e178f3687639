// The slope pass on AVX2 and FMA, the only translation unit built with them.
#include "series/float_model.h"

#if defined(ZARN_X86)
// Must precede the include, which defines avx2_ops only under this macro.
#define ZARN_SIMD_AVX2 1
#include "slope_pass_simd.h"

namespace zarn::series {

// Whole vectors pass when each float is a zero or has magnitude bits within the two bounds, ends
// included. first must not exceed last, or last - i wraps.
bool fast_quotient_inputs_avx2(const float* x, std::size_t first, std::size_t last) {
    // Signed compares suffice: magnitudes are below 2^31.
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
    const __m256i below = _mm256_set1_epi32(static_cast<int>(fast_quotient_min_bits));
    const __m256i above = _mm256_set1_epi32(static_cast<int>(fast_quotient_max_bits));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = first;
    while (last - i >= 8) {
        const std::size_t whole = (last - i) / 8 * 8;
        // Bad lanes are gathered and tested once per 1024 floats at most: 2500 floats go as 1024,
        // 1024 and 448, and the last 4 fall to the scalar check.
        const std::size_t stop = i + (whole < 1024 ? whole : 1024);
        __m256i bad = zero;
        for (; i < stop; i += 8) {
            const __m256i a = _mm256_and_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)), magnitude);
            const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(below, a), _mm256_cmpgt_epi32(a, above));
            // Zeros of either sign pass although they lie below the lower bound, the sign bit
            // being masked off already.
            bad = _mm256_or_si256(bad, _mm256_andnot_si256(_mm256_cmpeq_epi32(a, zero), out));
        }
        if (!_mm256_testz_si256(bad, bad)) return false;
    }
    return fast_quotient_inputs(x, i, last);
}

void avg_slope_pass_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, const pass_plan& plan) {
    slope_pass<avx2_ops>(x, static_cast<std::size_t>(length), plan).run(y, begin, end);
}

// y must be apart from x: slopes are stored from the oldest bar up, and later bars still read the
// older inputs.
std::size_t avg_slope_smooth_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                                  std::int32_t length, const pass_plan& plan, smoothing& s) {
    return slope_pass<avx2_ops>(x, static_cast<std::size_t>(length), plan).run_smoothing(y, begin, end, s);
}

}  // namespace zarn::series
#endif
