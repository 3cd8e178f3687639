#include "pipelines.h"

#include <cstdint>
#include <cstdlib>

namespace zarn::indicators {

float* allocate_scratch(int count) {
    if (count <= 0) return nullptr;
    const auto n = static_cast<std::size_t>(count);
    if (n > SIZE_MAX / sizeof(float)) return nullptr;
    return static_cast<float*>(std::malloc(n * sizeof(float)));
}

void release_scratch(float* scratch) { std::free(scratch); }

bool overlap(const float* a, const float* b, std::size_t n) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = n * sizeof(float);
    return pa < pb + bytes && pb < pa + bytes;
}

bool has_work(int length, int count, float* output) {
    if (count <= 0) return false;
    if (length_in_contract(length)) return true;
    series::fill_empty(output, 0, static_cast<std::size_t>(count));
    return false;
}

}  // namespace zarn::indicators
