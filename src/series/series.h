// Series operations shared by both indicators. All arithmetic is binary32,
// each operation rounded before the next, in the order written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "float_model.h"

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

// Implementations of the slope pass, from the plainest to the fastest. Every
// kernel gives the bits of the scalar one, which is the definition.
enum class kernel { scalar, sse2, avx2, neon, simd128 };
constexpr int kernel_count = 5;

// For tests and tools: in a unit of their own, which the library never links.
const char* kernel_name(kernel k);
std::vector<kernel> available_kernels();  // runnable here, scalar first

// The fastest kernel this CPU runs, chosen once.
kernel selected_kernel();

// The slope pass on kernel k: the contract and bits of avg_slope_pass_scalar.
// A kernel the CPU lacks runs as the scalar one.
void avg_slope_pass(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                    std::int32_t length);

// Exponential smoothing carried from block to block: previous holds the last
// smoothed, unscaled value. With scale set each smoothed e is stored as
// ((100 * e) / divisor) * 2, the velocity's scale.
struct smoothing {
    float alpha;
    float keep;  // 1 - alpha
    float previous;
    float divisor;
    bool scale;
    bool seeded;  // false: the first bar is the seed, kept as it is
};

// The velocity's smoothing, scaled by its look-back, and one that stores
// the smoothed values as they are.
smoothing velocity_smoothing(float alpha, std::int32_t length);
smoothing unscaled_smoothing(float alpha);

// y[begin, end) smoothed in place from s: e = y[j] * alpha + keep * previous.
void smooth(smoothing& s, float* y, std::size_t begin, std::size_t end);

// avg_slope_pass into y[begin, end), then y smoothed there from s. The
// kernels run the two block by block, each block smoothed while its slopes
// are in cache. x and y may be the same array; the passes then run apart.
void avg_slope_smooth(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                      std::int32_t length, smoothing& s);

// Whether a and b share an element (include/zarn.hpp has its own copy).
inline bool overlap(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || b.empty()) return false;
    const std::less<const float*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

// y[j] = Empty_Value for j in [begin, end).
void fill_empty(float* y, std::size_t begin, std::size_t end);

}  // namespace zarn::series
