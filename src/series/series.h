// The definitions both indicators are built from. All arithmetic is
// binary32, each operation rounded before the next, in the order written
// here. This is the lowest layer of the library: nothing here includes
// from kernels/, dispatch/ or indicators/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "float_model.h"

// A kernel file defines its ZARN_SIMD_ macro before its first include of
// kernels/ (and so of this header): the file is compiled for that
// instruction set only with its own flags of src/sources.txt. Compiled with
// other flags, it would fail in the intrinsics' inlining.
#if defined(ZARN_SIMD_AVX512)
#if !(defined(__AVX512F__) && defined(__AVX512VL__) && defined(__FMA__))
#error "kernels/avg_slope_avx512.cpp needs its own flags of src/sources.txt, -mavx512f -mavx512vl -mfma: compile it apart from the other sources, which must not get them"
#endif
#elif defined(ZARN_SIMD_AVX2) && !(defined(__AVX2__) && defined(__FMA__))
#error "kernels/avg_slope_avx2.cpp needs its own flags of src/sources.txt, -mavx2 -mfma: compile it apart from the other sources, which must not get them"
#endif

namespace zarn::series {

// Bars per block, for the pipelines and the kernels alike: a block's
// slopes, smoothing and scaling run while its data is in the first-level
// cache.
constexpr std::size_t block_bars = 2048;

// Smoothing factor 2 / (Smooth + 1), with Smooth + 1 rounded first.
float smoothing_alpha(int smooth);

// Mean slope of x at index j over the look-backs 1 ... length:
// s = +0; s = (x[j] - x[j-k]) / k + s for k = 1, 2, ...; s / length.
// Needs j >= length.
float avg_slope(const float* x, std::size_t j, std::int32_t length);

// y[j] = avg_slope(x, j, length) for j in [begin, end), begin >= length.
// Bars are done from the newest down, each one's reads before its store,
// so y may be the same array as x (a bar reads only itself and older bars).
// The definition every kernel matches bit for bit.
void avg_slope_pass_scalar(const float* x, float* y, std::size_t begin, std::size_t end,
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

// Whether a and b share an element (include/zarn.hpp has its own copy).
inline bool overlap(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || b.empty()) return false;
    const std::less<const float*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

// y[j] = Empty_Value for j in [begin, end).
void fill_empty(float* y, std::size_t begin, std::size_t end);

}  // namespace zarn::series
