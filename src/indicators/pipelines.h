// The two indicator pipelines behind the exported functions.
#pragma once

#include <cstddef>

#include "dispatch/dispatch.h"
#include "series/series.h"

namespace zarn::indicators {

// Look-backs from 2^30 on would overflow 2 * Length + 1 in 32 bits; such a
// look-back, like a negative one, is never complete.
constexpr int max_length = (1 << 30) - 1;

constexpr bool length_in_contract(int length) { return length >= 0 && length <= max_length; }

// Whether the acceleration has a value on any bar: Count > 2 Length + 1.
constexpr bool acceleration_has_values(int length, int count) {
    return length_in_contract(length) && count > 0 &&
           static_cast<long long>(count) > 2 * static_cast<long long>(length) + 1;
}

// The entry points run these on series::selected_kernel(Length, Count);
// tests pick the kernel.
void avg_vel(const float* input, int length, int smooth, int count, float* output,
             series::kernel k);

// scratch holds count floats, or is null: then both slope passes run in
// place in output, with the same result.
void avg_acc(const float* input, int length, int smooth, int count, float* output,
             float* scratch, series::kernel k);

// Both at once, the velocity computed once: velocity and acceleration as
// the two functions give them. The three arrays share no element.
void avg_vel_acc(const float* input, int length, int smooth, int count, float* velocity,
                 float* acceleration, series::kernel k);

// The two scalings, each in its grouping, on y[begin, end).
inline void scale_velocity(float* y, std::size_t begin, std::size_t end, int length) {
    const auto divisor = static_cast<float>(length);
    for (std::size_t j = begin; j < end; ++j)
        y[j] = series::canonical_nan(((100.0f * y[j]) / divisor) * 2.0f);
}

inline void scale_acceleration(float* y, std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) y[j] = series::canonical_nan(100.0f * y[j]);
}

using series::block_bars;

// Whether a pass's output shares elements with its input, decided here once
// per pass and passed down to the kernels. It also sets the pass order: on
// separate arrays a pass runs in blocks of block_bars, oldest first (the
// blocks of two passes may then interleave); on shared ones it runs whole,
// the kernel going from the newest bar down.
using series::arrays;

// Bars per call of the velocity's fused pass, which blocks by itself: a
// kernel may then overlap one block's smoothing with the next one's slopes.
// Each call decides its quotient on its own inputs.
constexpr std::size_t velocity_call_bars = 16 * block_bars;

inline arrays arrays_of(const float* read, const float* written, std::size_t n) {
    return series::overlap({read, n}, {written, n}) ? arrays::shared : arrays::apart;
}

// f(lo, hi) over [begin, end): in blocks of bars when apart, else whole.
template <class F>
void for_blocks(std::size_t begin, std::size_t end, arrays a, F f, std::size_t bars = block_bars) {
    if (a == arrays::shared) {
        if (begin < end) f(begin, end);
        return;
    }
    for (std::size_t lo = begin; lo < end;) {
        const std::size_t hi = end - lo > bars ? lo + bars : end;
        f(lo, hi);
        lo = hi;
    }
}

// A Length outside the contract: every one of the count bars is marked.
void mark_out_of_contract(float* output, int count);

// count floats from the heap, or null when they cannot be had.
float* allocate_scratch(int count);
void release_scratch(float* scratch);

}  // namespace zarn::indicators
