// Series operations shared by both indicators. All arithmetic is binary32,
// each operation rounded before the next, in the order written here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn::series {

// Smoothing factor 2 / (Smooth + 1), with Smooth + 1 rounded first.
float smoothing_alpha(int smooth);

// Mean slope of x at index j over the look-backs 1 ... length:
// s = +0; s = (x[j] - x[j-k]) / k + s for k = 1, 2, ...; s / length.
// Needs j >= length.
float avg_slope(const float* x, std::size_t j, std::int32_t length);

// y[j] = avg_slope(x, j, length) for j in [begin, end), begin >= length.
// Bars are done from the newest down, each one's reads before its store,
// so y may be the same array as x (a bar reads only itself and older bars).
void avg_slope_pass_scalar(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length);

// The slope pass the pipelines use: the same contract and bits as
// avg_slope_pass_scalar, on the fastest kernel available.
void avg_slope_pass(const float* x, float* y, std::size_t begin, std::size_t end,
                    std::int32_t length);

// Exponential smoothing in place of y[length+1 ... count-1], seeded by
// y[length], which stays as it is.
void ema_smooth(float* y, std::size_t length, std::size_t count, float alpha);

// y[j] = Empty_Value for j in [begin, end).
void fill_empty(float* y, std::size_t begin, std::size_t end);

}  // namespace zarn::series
