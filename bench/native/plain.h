// The plain algorithm of tests/support/plain.inc at two optimisation levels,
// and the floors that no exact kernel can beat.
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

// The lean slope bound in the first-level cache, on the widest vector unit
// of the CPU; false where no vector unit is known to it.
bool have_bound();
void bound_slope(const float* x, float* y, std::size_t begin, std::size_t end, int length);
void bound_slope_avx512(const float* x, float* y, std::size_t begin, std::size_t end, int length);

// The smoothing's recurrence one bar after the other, v[begin] its seed.
float chain_floor(const float* v, float* y, std::size_t begin, std::size_t end, float alpha);

}  // namespace zarn::bench
