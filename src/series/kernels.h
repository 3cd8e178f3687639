// The slope-pass kernels behind avg_slope_pass, and the table that holds
// them. Adding a kernel: its file under kernels/, its functions here, its
// row in dispatch.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "series.h"

namespace zarn::series {

// Look-backs up to this one may use the fast quotient; larger ones divide.
constexpr std::int32_t max_fast_look_back = 65535;

// The magnitudes, as bits, between which the fast quotient is exact: with
// every element +-0 or in [2^-37, 2^126] each difference is finite and 0 or
// at least 2^-60 in magnitude, where the fast quotient equals the division.
// Infinities and NaN lie above.
constexpr std::uint32_t fast_quotient_min_bits = (127u - 37u) << 23;  // 2^-37
constexpr std::uint32_t fast_quotient_max_bits = (127u + 126u) << 23;  // 2^126

// Whether every element of x[first, last) lies within those bounds. Decided
// on the bits, so a flush-to-zero mode cannot hide a subnormal.
bool fast_quotient_inputs(const float* x, std::size_t first, std::size_t last);

// Every kernel has these shapes. A pass has the contract of
// avg_slope_pass_scalar; with fast set, the look-backs up to
// max_fast_look_back use the fast quotient. A fused pass also smooths
// y[begin, end) from s, and needs y apart from x.
using slope_pass_fn = void (*)(const float* x, float* y, std::size_t begin, std::size_t end,
                               std::int32_t length, bool fast);
using slope_smooth_fn = void (*)(const float* x, float* y, std::size_t begin, std::size_t end,
                                 std::int32_t length, bool fast, smoothing& s);
using admission_fn = bool (*)(const float* x, std::size_t first, std::size_t last);

struct kernel_row {
    kernel id;
    const char* name;
    bool (*runnable)();  // on this CPU
    slope_pass_fn pass;
    slope_smooth_fn pass_smooth;
    admission_fn admits;  // null: the kernel never takes the fast quotient
};

// The kernels this build has, from the plainest to the fastest.
std::span<const kernel_row> kernel_table();

void avg_slope_pass_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, bool fast);
void avg_slope_smooth_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, bool fast, smoothing& s);

bool fast_quotient_inputs_avx2(const float* x, std::size_t first, std::size_t last);
void avg_slope_pass_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, bool fast);
void avg_slope_smooth_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, bool fast, smoothing& s);

void avg_slope_pass_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, bool fast);
void avg_slope_smooth_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, bool fast, smoothing& s);

}  // namespace zarn::series
