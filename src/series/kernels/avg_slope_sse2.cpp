// The slope pass on SSE2, which has no fast quotient: fast changes nothing.
#include "series/cpu.h"

#if defined(ZARN_X86)
#define ZARN_SIMD_SSE2 1
#include "slope_pass_simd.h"

namespace zarn::series {

void avg_slope_pass_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, bool fast) {
    slope_pass<sse2_ops>(x, static_cast<std::size_t>(length), fast).run(y, begin, end);
}

void avg_slope_smooth_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, bool fast, smoothing& s) {
    slope_pass<sse2_ops>(x, static_cast<std::size_t>(length), fast).run_smoothing(y, begin, end, s);
}

}  // namespace zarn::series
#endif
