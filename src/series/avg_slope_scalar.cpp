/*
 * Averages each bar's slopes over its look-backs by plain division, one bar at a time.
 */
#include "avg_slope_step.h"
#include "series.h"

namespace zarn::series {

float avg_slope(const float* x, std::size_t j, std::int32_t length) {
    return avg_slope_step(x, j, length);
}

void avg_slope_pass_scalar(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length) {
    // From the newest bar down, so y may be x: bars still to come read only elements not yet
    // overwritten.
    for (std::size_t j = end; j > begin;) {
        --j;
        y[j] = canonical_nan(avg_slope(x, j, length));
    }
}

}  // namespace zarn::series
