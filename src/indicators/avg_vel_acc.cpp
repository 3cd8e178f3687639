/*
 * Writes smoothed slopes of the input into velocity, then slopes of those into acceleration. The
 * velocity array doubles as the working buffer, so no scratch is allocated.
 */
#include <algorithm>

#include "pipelines.h"
#include "series/series.h"

namespace zarn::indicators {

void avg_vel_acc(const float* input, int length, int smooth, int count, float* velocity,
                 float* acceleration, series::kernel k) {
    const float alpha = series::smoothing_alpha(smooth);
    if (count <= 0) return;
    if (!length_in_contract(length)) {
        mark_out_of_contract(velocity, count);
        return mark_out_of_contract(acceleration, count);
    }
    const auto n = static_cast<std::size_t>(count);
    const auto len = static_cast<std::size_t>(length);
    // With Length 3 velocities start at bar 3 and accelerations at bar 7, whose look-back reaches
    // velocity 4.
    const std::size_t first = 2 * len + 1;
    series::fill_empty(velocity, 0, std::min(len, n));
    if (n > len) {
        // The smoothed, unscaled velocity, which the acceleration reads; it
        // is scaled once the acceleration has it.
        auto s = series::unscaled_smoothing(alpha);
        // s is captured by reference and carries the smoothing from call to call, so the blocks
        // must run oldest first.
        for_blocks(
            len, n, arrays::apart,
            [&](std::size_t lo, std::size_t hi) {
                series::avg_slope_smooth(k, input, velocity, lo, hi, length, arrays::apart, s);
            },
            velocity_call_bars);
    }
    // Runs no block when n <= first; the fill below then covers all n bars.
    for_blocks(first, n, arrays::apart, [&](std::size_t lo, std::size_t hi) {
        series::avg_slope_pass(k, velocity, acceleration, lo, hi, length, arrays::apart);
        scale_acceleration(acceleration, lo, hi);
    });
    series::fill_empty(acceleration, 0, std::min(first, n));
    scale_velocity(velocity, std::min(len + 1, n), n, length);
}

}  // namespace zarn::indicators
