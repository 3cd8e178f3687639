#include "pipelines.h"

#include <algorithm>
#include <cstring>

#include "series/series.h"

namespace zarn::indicators {

void avg_acc(const float* input, int length, int smooth, int count, float* output,
             float* scratch, series::kernel k) {
    const float alpha = series::smoothing_alpha(smooth);
    if (count <= 0) return;
    if (!length_in_contract(length)) return mark_out_of_contract(output, count);
    const auto n = static_cast<std::size_t>(count);
    const auto len = static_cast<std::size_t>(length);
    const std::size_t first = 2 * len + 1;  // below 2^31 for any length in contract
    // Every bar is the marker: nothing to compute, nothing of the input read.
    if (n <= first) return series::fill_empty(output, 0, n);

    // The smoothed, unscaled velocity. Without scratch it lives in output:
    // the slope passes go from the newest bar down and a bar reads only
    // itself and older bars, so each pass may overwrite what it reads,
    // even when output is input.
    float* v = scratch != nullptr ? scratch : output;
    auto smoothing = series::unscaled_smoothing(alpha);
    const arrays to_velocity = arrays_of(input, v, n), to_output = arrays_of(v, output, n);

    if (scratch != nullptr && arrays_of(input, output, n) == arrays::apart) {
        // Block by block, each block's velocities smoothed before its
        // accelerations read them. The velocities they read, V[lo - Length,
        // hi), sit at the front of the scratch, V[j] at scratch[j - base]:
        // a window that stays in the second-level cache, while the rest of
        // the allocation is never touched, so never faulted in.
        const std::size_t span = len + velocity_call_bars <= n ? velocity_call_bars : n;
        for (std::size_t lo = len; lo < n;) {
            const std::size_t hi = std::min(n, lo + span), base = lo - len;
            series::avg_slope_smooth(k, input + base, scratch, lo - base, hi - base, length,
                                     arrays::apart, smoothing);
            const std::size_t from = std::max(lo, first);
            if (from < hi) {
                series::avg_slope_pass(k, scratch, output + base, from - base, hi - base, length,
                                       arrays::apart);
                scale_acceleration(output, from, hi);
            }
            // The next block's look-back: the last Length velocities.
            if (hi < n) std::memmove(scratch, scratch + (hi - lo), len * sizeof(float));
            lo = hi;
        }
    } else {
        for_blocks(len, n, to_velocity, [&](std::size_t lo, std::size_t hi) {
            series::avg_slope_smooth(k, input, v, lo, hi, length, to_velocity, smoothing);
        });
        for_blocks(len, n, to_output, [&](std::size_t lo, std::size_t hi) {
            lo = std::max(lo, first);
            if (lo >= hi) return;
            series::avg_slope_pass(k, v, output, lo, hi, length, to_output);
            scale_acceleration(output, lo, hi);
        });
    }
    // Last: before this, output may still be the input. v below Length is
    // never read, the accelerations reading from Length + 1 on.
    series::fill_empty(output, 0, std::min(first, n));
}

}  // namespace zarn::indicators
