// The floors no exact velocity can beat on this CPU: the lean slope bound
// (bound.h) on the widest vector unit the CPU has, and the chain floor, the
// smoothing's recurrence one bar after the other: its latency.
#include "plain.h"

// The kernels' own vector operations, on the instruction sets with a
// six-group kernel (this file gets the AVX2 flags on x86).
#if defined(ZARN_X86)
#define ZARN_SIMD_AVX2 1
#elif defined(ZARN_AARCH64)
#define ZARN_SIMD_NEON 1
#endif
#include "kernels/simd_ops.h"
#include "bound.h"
#include "dispatch/cpu.h"

namespace zarn::bench {

#if defined(ZARN_SIMD_AVX2)
bool have_bound() { return true; }

void bound_slope(const float* x, float* y, std::size_t begin, std::size_t end, int length) {
    if ((series::cpu_features() & series::cpu_avx512) != 0)
        bound_slope_avx512(x, y, begin, end, length);
    else
        lean_bound<series::avx2_ops>(x, y, begin, end, length);
}
#elif defined(ZARN_SIMD_NEON)
bool have_bound() { return true; }

void bound_slope(const float* x, float* y, std::size_t begin, std::size_t end, int length) {
    lean_bound<series::neon_ops>(x, y, begin, end, length);
}
#else
bool have_bound() { return false; }
void bound_slope(const float*, float*, std::size_t, std::size_t, int) {}
#endif

float chain_floor(const float* v, float* y, std::size_t begin, std::size_t end, float alpha) {
    const float keep = 1.0f - alpha;
    float e = v[begin];
    for (std::size_t j = begin + 1; j < end; ++j) y[j] = e = v[j] * alpha + keep * e;
    return e;
}

}  // namespace zarn::bench
