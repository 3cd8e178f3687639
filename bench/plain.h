// The plain algorithm of tests/support/plain.inc at two optimisation levels,
// and the bound that no exact kernel can beat: the slope pass with
// subtractions and additions only.
#pragma once

#include <cstddef>

namespace zarn::bench {

#define ZARN_PLAIN_DECLARE(ns)                                                      \
    namespace ns {                                                                  \
    void vel(const float* in, int length, int smooth, int count, float* out);       \
    void acc(const float* in, int length, int smooth, int count, float* out, float* v); \
    }
ZARN_PLAIN_DECLARE(o2)
ZARN_PLAIN_DECLARE(o3)
#undef ZARN_PLAIN_DECLARE

// False where no SIMD kernel is built.
bool have_bound();
void bound_slope(const float* x, float* y, std::size_t begin, std::size_t end, int length);

}  // namespace zarn::bench
