// The SIMD slope-pass kernels behind avg_slope_pass, and the test that
// decides whether a pass may use the fast quotient.
#pragma once

#include <cstddef>
#include <cstdint>

#include "series.h"

namespace zarn::series {

// Look-backs up to this one may use the fast quotient; larger ones divide.
constexpr std::int32_t max_fast_look_back = 65535;

// Whether every element of x[first, last) is +-0 or has a magnitude in
// [2^-37, 2^126]. Then every difference is finite and 0 or at least 2^-60
// in magnitude, where the fast quotient equals the division. Decided on the
// bits, so a flush-to-zero mode cannot hide a subnormal.
bool fast_quotient_inputs(const float* x, std::size_t first, std::size_t last);
bool fast_quotient_inputs_avx2(const float* x, std::size_t first, std::size_t last);

// Each has the contract of avg_slope_pass_scalar; with fast set the
// look-backs up to max_fast_look_back use the fast quotient.
void avg_slope_pass_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length);
void avg_slope_pass_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, bool fast);
void avg_slope_pass_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, bool fast);

// avg_slope_smooth on each kernel: y must not overlap x.
void avg_slope_smooth_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, smoothing& s);
void avg_slope_smooth_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, bool fast, smoothing& s);
void avg_slope_smooth_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, bool fast, smoothing& s);

}  // namespace zarn::series
