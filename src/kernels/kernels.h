// The slope-pass kernels: one translation unit per instruction set, each
// with the contract and the bits of series::avg_slope_pass_scalar. The
// layer above (dispatch/) picks one and decides how it runs; a kernel only
// follows its pass_plan. Adding a kernel: its file here, its functions
// below, its row in dispatch/dispatch.cpp, its line in src/sources.txt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "series/fast_quotient.h"
#include "series/series.h"

namespace zarn::series {

// Implementations of the slope pass, from the plainest to the fastest.
enum class kernel { scalar, sse2, avx2, avx512, neon, simd128 };
constexpr int kernel_count = 6;

// How one pass runs, decided above the kernels.
struct pass_plan {
    // Look-backs up to max_fast_look_back by the fast quotient (only on
    // inputs the kernel's admission check took, under round to nearest).
    bool fast;
    // y[begin, end) shares no element with x[begin - length, end): blocks
    // may go from the oldest up and whole groups from registers to y. Else
    // they go from the newest down, so that y may be x.
    bool apart;
    // Tests only: every lane of the smoothing chain is recomputed one bar
    // at a time, as when no lane meets the true chain.
    bool serial_chain;
};

// Every kernel has these shapes. A fused pass also smooths y[begin, end)
// from s, needs plan.apart, and returns how many of the smoothing chain's
// lanes it recomputed one bar at a time.
using slope_pass_fn = void (*)(const float* x, float* y, std::size_t begin, std::size_t end,
                               std::int32_t length, const pass_plan& plan);
using slope_smooth_fn = std::size_t (*)(const float* x, float* y, std::size_t begin,
                                        std::size_t end, std::int32_t length,
                                        const pass_plan& plan, smoothing& s);
using admission_fn = bool (*)(const float* x, std::size_t first, std::size_t last);

void avg_slope_pass_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, const pass_plan& plan);
std::size_t avg_slope_smooth_sse2(const float* x, float* y, std::size_t begin, std::size_t end,
                                  std::int32_t length, const pass_plan& plan, smoothing& s);

bool fast_quotient_inputs_avx2(const float* x, std::size_t first, std::size_t last);
void avg_slope_pass_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, const pass_plan& plan);
std::size_t avg_slope_smooth_avx2(const float* x, float* y, std::size_t begin, std::size_t end,
                                  std::int32_t length, const pass_plan& plan, smoothing& s);

bool fast_quotient_inputs_avx512(const float* x, std::size_t first, std::size_t last);
void avg_slope_pass_avx512(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length, const pass_plan& plan);
std::size_t avg_slope_smooth_avx512(const float* x, float* y, std::size_t begin, std::size_t end,
                                    std::int32_t length, const pass_plan& plan, smoothing& s);

void avg_slope_pass_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                         std::int32_t length, const pass_plan& plan);
std::size_t avg_slope_smooth_neon(const float* x, float* y, std::size_t begin, std::size_t end,
                                  std::int32_t length, const pass_plan& plan, smoothing& s);

void avg_slope_pass_simd128(const float* x, float* y, std::size_t begin, std::size_t end,
                            std::int32_t length, const pass_plan& plan);
std::size_t avg_slope_smooth_simd128(const float* x, float* y, std::size_t begin,
                                     std::size_t end, std::int32_t length,
                                     const pass_plan& plan, smoothing& s);

}  // namespace zarn::series
