// Counters of the slope passes run, per kernel and per quotient, so that a
// test can see which code ran. Built only into the test build of the core
// (ZARN_KERNEL_PROBE); the library proper has no such state.
#pragma once

#include "kernels/kernels.h"

#if defined(ZARN_KERNEL_PROBE)
#include <atomic>
#include <cstdint>

namespace zarn::series {

struct kernel_probe {
    std::atomic<std::uint64_t> passes[kernel_count];  // indexed by kernel
    std::atomic<std::uint64_t> fast_passes;
    std::atomic<std::uint64_t> divided_passes;  // SIMD passes with true division throughout
    std::atomic<bool> chain_fallback;  // set: every lane of the smoothing chain is recomputed
    std::atomic<std::uint64_t> chain_fallbacks;
};

kernel_probe& probe();
void reset_probe();

}  // namespace zarn::series
#endif
