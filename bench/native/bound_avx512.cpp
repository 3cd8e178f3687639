// The lean slope bound on AVX-512, for the CPUs that have it (this file gets
// the AVX-512 kernel's flags, on x86 only).
#include "plain.h"

#define ZARN_SIMD_AVX2 1
#define ZARN_SIMD_AVX512 1
#include "kernels/simd_ops.h"
#include "bound.h"

namespace zarn::bench {

void bound_slope_avx512(const float* x, float* y, std::size_t begin, std::size_t end, int length) {
    lean_bound<series::avx512_ops>(x, y, begin, end, length);
}

}  // namespace zarn::bench
