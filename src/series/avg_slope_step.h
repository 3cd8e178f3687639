// The mean slope of one bar, series::avg_slope's definition, inline for a
// translation unit that runs it a bar at a time (the engine's streams), so
// that the compiler there decides how its loop is compiled (internal
// linkage, as smoothing_step.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn::series {
namespace {

// s = +0; s = (x[j] - x[j-k]) / k + s for k = 1, 2, ...; s / length.
inline float avg_slope_step(const float* x, std::size_t j, std::int32_t length) {
    const float xj = x[j];
    float s = 0.0f;
    for (std::int32_t k = 1; k <= length; ++k) {
        const float d = xj - x[j - static_cast<std::size_t>(k)];
        const float q = d / static_cast<float>(k);
        s = q + s;
    }
    return s / static_cast<float>(length);
}

}  // namespace
}  // namespace zarn::series
