// The slope pass on AVX2 and FMA, the only translation unit built with them.
#include "cpu.h"

#if defined(ZARN_X86)
#define ZARN_SIMD_AVX2 1
#include "slope_pass_simd.h"

namespace zarn::series {

void avg_slope_pass_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, bool fast) {
    slope_pass<avx2_ops>(x, static_cast<std::size_t>(length), fast).run(y, begin, end);
}

}  // namespace zarn::series
#endif
