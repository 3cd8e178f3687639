#include "pipelines.h"

#include <algorithm>

#include "series/series.h"

namespace zarn::indicators {
namespace {

// The smoothing of y[begin, end) from the unscaled previous value, fused
// with the scaling ((100 * e) / Length) * 2, grouped so: a factor
// 200 / Length would round differently, and 200 * e overflows sooner.
// Returns the last unscaled value, the next block's seed.
float smooth_and_scale(float* y, std::size_t begin, std::size_t end, float alpha, float previous,
                       int length) {
    const float divisor = static_cast<float>(length);
    const float keep = 1.0f - alpha;
    for (std::size_t j = begin; j < end; ++j) {
        const float e = y[j] * alpha + keep * previous;
        previous = e;
        y[j] = ((100.0f * e) / divisor) * 2.0f;
    }
    return previous;
}

}  // namespace

void avg_vel(const float* input, int length, int smooth, int count, float* output,
             series::kernel k) {
    const float alpha = series::smoothing_alpha(smooth);
    if (!has_work(length, count, output)) return;
    const auto n = static_cast<std::size_t>(count);
    const auto len = static_cast<std::size_t>(length);
    series::fill_empty(output, 0, std::min(len, n));
    if (n <= len) return;
    float previous = 0.0f;
    for_blocks(len, n, !overlap(input, output, n), [&](std::size_t lo, std::size_t hi) {
        series::avg_slope_pass(k, input, output, lo, hi, length);
        if (lo == len) previous = output[lo++];  // the seed stays as it is
        previous = smooth_and_scale(output, lo, hi, alpha, previous, length);
    });
}

}  // namespace zarn::indicators
