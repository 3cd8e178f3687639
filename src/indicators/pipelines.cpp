#include "pipelines.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zarn::indicators {

float* allocate_scratch(int count) {
    if (count <= 0) return nullptr;
    const auto n = static_cast<std::size_t>(count);
    if (n > SIZE_MAX / sizeof(float)) return nullptr;
    const std::size_t bytes = n * sizeof(float);
    void* p = std::malloc(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // From 32 MB on the allocator maps fresh pages for every call, and each
    // 4 KB page faults in on first touch: ask for 2 MB pages over the whole
    // 2 MB frames inside the block (a hint; refused or ignored, it costs nothing).
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    if (p != nullptr && bytes >= (std::size_t{32} << 20)) {
        const auto lo = (reinterpret_cast<std::uintptr_t>(p) + huge_page - 1) & ~(huge_page - 1);
        const auto hi = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge_page - 1);
        if (lo < hi) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
    }
#endif
    return static_cast<float*>(p);
}

void release_scratch(float* scratch) { std::free(scratch); }

void mark_out_of_contract(float* output, int count) {
    series::fill_empty(output, 0, static_cast<std::size_t>(count));
}

}  // namespace zarn::indicators
