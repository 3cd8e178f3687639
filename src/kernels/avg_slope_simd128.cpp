// The slope pass on WebAssembly SIMD128, in the module built with
// -msimd128; the scalar module compiles this file to nothing.
#include "series/float_model.h"

#if defined(__wasm_simd128__)
#define ZARN_SIMD_SIMD128 1
#include "slope_pass_simd.h"

namespace zarn::series {

void avg_slope_pass_simd128(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, const pass_plan& plan) {
    slope_pass<simd128_ops>(x, static_cast<std::size_t>(length), plan).run(y, begin, end);
}

std::size_t avg_slope_smooth_simd128(const float* x, float* y, std::size_t begin, std::size_t end,
                                  std::int32_t length, const pass_plan& plan, smoothing& s) {
    return slope_pass<simd128_ops>(x, static_cast<std::size_t>(length), plan).run_smoothing(y, begin, end, s);
}

}  // namespace zarn::series
#endif
