// The slope pass on SSE2, which has no fast quotient: fast changes nothing.
#include "series/float_model.h"

#if defined(ZARN_X86)
#define ZARN_SIMD_SSE2 1
#include "slope_pass_simd.h"

namespace zarn::series {

void avg_slope_pass_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, const pass_plan& plan) {
    slope_pass<sse2_ops>(x, static_cast<std::size_t>(length), plan).run(y, begin, end);
}

std::size_t avg_slope_smooth_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                                  std::int32_t length, const pass_plan& plan, smoothing& s) {
    return slope_pass<sse2_ops>(x, static_cast<std::size_t>(length), plan).run_smoothing(y, begin, end, s);
}

}  // namespace zarn::series
#endif
