/*
 * Derives the smoothing factor and starting state, and smooths a whole array in place.
 */
#include "series.h"
#include "smoothing_step.h"

namespace zarn::series {

float smoothing_alpha(int smooth) {
    const float smooth_plus_one = static_cast<float>(smooth) + 1.0f;
    return 2.0f / smooth_plus_one;
}

smoothing make_smoothing(float alpha, bool scale, float divisor) {
    return {alpha, 1.0f - alpha, 0.0f, divisor, scale, false};
}

void ema_smooth(float* y, std::size_t length, std::size_t count, float alpha) {
    // y[length] stays as the seed. With alpha 0.5, a seed of 4 and a next value of 8 give 6.
    for (std::size_t j = length + 1; j < count; ++j) {
        const float t1 = y[j] * alpha;
        const float t2 = 1.0f - alpha;
        const float t3 = t2 * y[j - 1];
        y[j] = t1 + t3;
    }
}

}  // namespace zarn::series
