// The slope pass on NEON.
#include "series/float_model.h"

#if defined(ZARN_AARCH64)
#define ZARN_SIMD_NEON 1
#include "slope_pass_simd.h"

namespace zarn::series {

// Groups hold 12 vectors of 4 bars: 103 bars run as two groups of 48, one vector of 4 and 3 single
// bars.
void avg_slope_pass_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, const pass_plan& plan) {
    slope_pass<neon_ops>(x, static_cast<std::size_t>(length), plan).run(y, begin, end);
}

// Calls must follow bar order, as s carries the smoothing from one range into the next.
std::size_t avg_slope_smooth_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                                  std::int32_t length, const pass_plan& plan, smoothing& s) {
    return slope_pass<neon_ops>(x, static_cast<std::size_t>(length), plan).run_smoothing(y, begin, end, s);
}

}  // namespace zarn::series
#endif
