/*
 * Heap scratch for the pipelines, and the fill that marks every bar empty when Length is rejected.
 */
#include "pipelines.h"

#include <cstdint>
#include <cstdlib>

namespace zarn::indicators {

float* allocate_scratch(int count) {
    if (count <= 0) return nullptr;
    const auto n = static_cast<std::size_t>(count);
    // With a 32-bit size_t, 2^30 floats would take 2^32 bytes, which wraps to 0.
    if (n > SIZE_MAX / sizeof(float)) return nullptr;
    return static_cast<float*>(std::malloc(n * sizeof(float)));
}

void release_scratch(float* scratch) { std::free(scratch); }

void mark_out_of_contract(float* output, int count) {
    series::fill_empty(output, 0, static_cast<std::size_t>(count));
}

}  // namespace zarn::indicators
