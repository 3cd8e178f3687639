/*
 * Computes the mean slope one bar at a time, in the exact order of operations the kernels must
 * reproduce.
 */
#include "series.h"

namespace zarn::series {

float avg_slope(const float* x, std::size_t j, std::int32_t length) {
    const float xj = x[j];
    float s = 0.0f;
    // For x = 1, 2, 4, j = 2 and length 2: 2 / 1 + 3 / 2 = 3.5, halved to 1.75.
    for (std::int32_t k = 1; k <= length; ++k) {
        const float d = xj - x[j - static_cast<std::size_t>(k)];
        const float q = d / static_cast<float>(k);
        s = q + s;
    }
    return s / static_cast<float>(length);
}

void avg_slope_pass_scalar(const float* x, float* y, std::size_t begin, std::size_t end,
                           std::int32_t length) {
    for (std::size_t j = end; j > begin;) {
        --j;
        y[j] = canonical_nan(avg_slope(x, j, length));
    }
}

}  // namespace zarn::series
