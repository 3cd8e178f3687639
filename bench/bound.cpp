// The slope pass of the fastest kernel with its quotient taken out: a
// subtraction and an addition per look-back. Built with that kernel's flags.
#include "plain.h"
#include "series/cpu.h"

#if defined(ZARN_X86)
#define ZARN_SIMD_AVX2 1
#elif defined(ZARN_AARCH64)
#define ZARN_SIMD_NEON 1
#endif
#include "series/kernels/slope_pass_simd.h"

namespace zarn::bench {

#if defined(ZARN_X86) || defined(ZARN_AARCH64)
namespace {
#if defined(ZARN_X86)
using fastest = series::avx2_ops;
#else
using fastest = series::neon_ops;
#endif
struct no_quotient : fastest {
    static V fast_quotient(V d, V, V) { return d; }
};
}  // namespace

bool have_bound() { return true; }

void bound_slope(const float* x, float* y, std::size_t begin, std::size_t end, int length) {
    series::slope_pass<no_quotient>(x, static_cast<std::size_t>(length), true).run(y, begin, end);
}
#else
bool have_bound() { return false; }
void bound_slope(const float*, float*, std::size_t, std::size_t, int) {}
#endif

}  // namespace zarn::bench
