#include "series.h"

namespace zarn::series {

const char* kernel_name(kernel k) {
    switch (k) {
    case kernel::scalar: return "scalar";
    case kernel::sse2: return "sse2";
    case kernel::avx2: return "avx2";
    case kernel::neon: return "neon";
    }
    return "unknown";
}

std::vector<kernel> available_kernels() { return {kernel::scalar}; }

kernel selected_kernel() { return kernel::scalar; }

void avg_slope_pass(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                    std::int32_t length) {
    switch (k) {
    default:
        avg_slope_pass_scalar(x, y, begin, end, length);
    }
}

}  // namespace zarn::series
