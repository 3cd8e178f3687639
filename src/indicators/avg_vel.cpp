#include "pipelines.h"

#include <algorithm>

#include "series/series.h"

namespace zarn::indicators {
namespace {

// ((100 * e) / Length) * 2, grouped so: a factor 200 / Length would round
// differently, and 200 * e overflows sooner.
void scale_velocity(float* y, std::size_t begin, std::size_t end, int length) {
    const float divisor = static_cast<float>(length);
    for (std::size_t j = begin; j < end; ++j) y[j] = ((100.0f * y[j]) / divisor) * 2.0f;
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
    series::avg_slope_pass(k, input, output, len, n, length);
    series::ema_smooth(output, len, n, alpha);
    scale_velocity(output, len + 1, n, length);
}

}  // namespace zarn::indicators
