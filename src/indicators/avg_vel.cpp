/*
 * Fuses slopes and smoothing: once the bars without a full look-back are marked empty, each range
 * of later bars gets its slopes and their smoothing in one call. The ranges must run oldest first,
 * since s carries over between them.
 */
#include "pipelines.h"

#include <algorithm>

#include "series/series.h"

namespace zarn::indicators {

void avg_vel(const float* input, int length, int smooth, int count, float* output,
             series::kernel k) {
    const float alpha = series::smoothing_alpha(smooth);
    if (count <= 0) return;
    if (!length_in_contract(length)) return mark_out_of_contract(output, count);
    const auto n = static_cast<std::size_t>(count);
    const auto len = static_cast<std::size_t>(length);
    // With Length 10 and Count 4, only bars 0 to 3 are filled.
    series::fill_empty(output, 0, std::min(len, n));
    if (n <= len) return;
    // The seed, output[Length], stays unscaled; the smoothing carries the
    // unscaled value from block to block.
    auto s = series::velocity_smoothing(alpha, length);
    const arrays a = arrays_of(input, output, n);
    for_blocks(
        len, n, a,
        [&](std::size_t lo, std::size_t hi) { series::avg_slope_smooth(k, input, output, lo, hi, length, a, s); },
        velocity_call_bars);
}

}  // namespace zarn::indicators
