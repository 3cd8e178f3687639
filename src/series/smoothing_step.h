// The smoothing loop of series::smoothing, included by each translation
// unit that runs it (internal linkage: the kernel units have their own
// instruction sets).
#pragma once

#include <cstddef>

#include "series.h"

namespace zarn::series {
namespace {

inline void smooth_block(smoothing& s, float* y, std::size_t lo, std::size_t hi) {
    if (lo >= hi) return;
    if (!s.seeded) {
        s.previous = y[lo++];
        s.seeded = true;
    }
    // Locals: stores to y could otherwise alias the fields.
    float previous = s.previous;
    const float alpha = s.alpha, keep = s.keep, divisor = s.divisor;
    if (s.scale) {
        for (std::size_t j = lo; j < hi; ++j) {
            const float e = no_contract(y[j] * alpha) + no_contract(keep * previous);
            previous = e;
            // Grouped so: a factor 200 / Length would round differently,
            // and 200 * e overflows sooner.
            y[j] = canonical_nan(((100.0f * e) / divisor) * 2.0f);
        }
    } else {
        for (std::size_t j = lo; j < hi; ++j) {
            previous = no_contract(y[j] * alpha) + no_contract(keep * previous);
            y[j] = canonical_nan(previous);
        }
    }
    s.previous = previous;
}

}  // namespace
}  // namespace zarn::series
