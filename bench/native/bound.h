// The lean slope bound over any ops struct of kernels/simd_ops.h: a
// subtraction and an addition per look-back, six groups of vectors with the
// newest values and the sums in registers, over one window of bars that
// stays in the first-level cache. Included by the bound's units, each built
// for its instruction set, after kernels/simd_ops.h.
#pragma once

#include <algorithm>
#include <cstddef>

// First: the ops' functions are compiled under its pragmas, and GCC inlines
// them only into functions compiled under the same.
#include "series/float_model.h"

namespace zarn::bench {
namespace {

constexpr std::size_t bound_window = 2048;

// As many bars as [begin, end) holds, all within the first window after begin.
template <class Ops>
void lean_bound(const float* x, float* y, std::size_t begin, std::size_t end, int length) {
    using V = typename Ops::V;
    constexpr std::size_t lanes = Ops::lanes, G = 6 * lanes;
    const auto len = static_cast<std::size_t>(length);
    const std::size_t span = std::min(end - begin, bound_window) / G * G;
    if (span == 0) return;
    for (std::size_t done = 0; done + G <= end - begin; done += span) {
        const std::size_t stop = std::min(span, (end - begin - done) / G * G);
        for (std::size_t i = 0; i < stop; i += G) {
            const float* xj = x + begin + i;
            const V c0 = Ops::load(xj), c1 = Ops::load(xj + lanes), c2 = Ops::load(xj + 2 * lanes),
                    c3 = Ops::load(xj + 3 * lanes), c4 = Ops::load(xj + 4 * lanes),
                    c5 = Ops::load(xj + 5 * lanes);
            const V zero = Ops::set1(0.0f);
            V s0 = zero, s1 = zero, s2 = zero, s3 = zero, s4 = zero, s5 = zero;
            for (std::size_t k = 1; k <= len; ++k) {
                const float* o = xj - k;
                s0 = Ops::add(Ops::sub(c0, Ops::load(o)), s0);
                s1 = Ops::add(Ops::sub(c1, Ops::load(o + lanes)), s1);
                s2 = Ops::add(Ops::sub(c2, Ops::load(o + 2 * lanes)), s2);
                s3 = Ops::add(Ops::sub(c3, Ops::load(o + 3 * lanes)), s3);
                s4 = Ops::add(Ops::sub(c4, Ops::load(o + 4 * lanes)), s4);
                s5 = Ops::add(Ops::sub(c5, Ops::load(o + 5 * lanes)), s5);
            }
            float* yj = y + begin + i;
            Ops::store(yj, s0), Ops::store(yj + lanes, s1), Ops::store(yj + 2 * lanes, s2);
            Ops::store(yj + 3 * lanes, s3), Ops::store(yj + 4 * lanes, s4), Ops::store(yj + 5 * lanes, s5);
        }
    }
}

}  // namespace
}  // namespace zarn::bench
