#include "series.h"

namespace zarn::series {

void avg_slope_pass(const float* x, float* y, std::size_t begin, std::size_t end,
                    std::int32_t length) {
    avg_slope_pass_scalar(x, y, begin, end, length);
}

}  // namespace zarn::series
