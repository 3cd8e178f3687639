#include "pipelines.h"

#include <algorithm>

#include "series/series.h"

namespace zarn::indicators {
namespace {

void scale_acceleration(float* y, std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) y[j] = 100.0f * y[j];
}

}  // namespace

void avg_acc(const float* input, int length, int smooth, int count, float* output,
             float* scratch, series::kernel k) {
    const float alpha = series::smoothing_alpha(smooth);
    if (!has_work(length, count, output)) return;
    const auto n = static_cast<std::size_t>(count);
    const auto len = static_cast<std::size_t>(length);
    const std::size_t first = 2 * len + 1;  // below 2^31 for any length in contract

    // The smoothed, unscaled velocity. Without scratch it lives in output:
    // the slope passes go from the newest bar down and a bar reads only
    // itself and older bars, so each pass may overwrite what it reads,
    // even when output is input.
    float* v = scratch != nullptr ? scratch : output;
    if (n > len) series::avg_slope_pass(k, input, v, len, n, length);
    series::fill_empty(v, 0, std::min(len, n));  // after the pass, which may read input here
    series::ema_smooth(v, len, n, alpha);

    // Bars from 2 * Length + 1 look back only on smoothed velocities.
    if (n > first) series::avg_slope_pass(k, v, output, first, n, length);
    series::fill_empty(output, 0, std::min(first, n));
    scale_acceleration(output, first, n);
}

}  // namespace zarn::indicators
