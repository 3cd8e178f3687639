/*
 * Builds smoothing states and applies them block by block through smooth_block, which carries s
 * forward.
 */
#include "smoothing_step.h"
#include "series.h"

namespace zarn::series {

float smoothing_alpha(int smooth) {
    const float smooth_plus_one = static_cast<float>(smooth) + 1.0f;
    return 2.0f / smooth_plus_one;
}

smoothing velocity_smoothing(float alpha, std::int32_t length) {
    // Starts unseeded: the 0 in previous is only a placeholder until the first bar replaces it.
    return {alpha, 1.0f - alpha, 0.0f, static_cast<float>(length), true, false};
}

smoothing unscaled_smoothing(float alpha) { return {alpha, 1.0f - alpha, 0.0f, 1.0f, false, false}; }

void smooth(smoothing& s, float* y, std::size_t begin, std::size_t end) {
    smooth_block(s, y, begin, end);
}

}  // namespace zarn::series
