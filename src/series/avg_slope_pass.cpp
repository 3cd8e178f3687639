/*
 * Routes slope passes to the kernel the processor can run, and falls back to the scalar definition
 * when a requested one cannot run here. For AVX2 and NEON each call first decides whether the fast
 * quotient may replace the division. avg_slope_smooth prefers a kernel that computes and smooths
 * in one go, and otherwise runs avg_slope_pass and then smooth_block over the same bars. The
 * smoothing state passes from call to call through s, so blocks must arrive in bar order.
 */
#include <atomic>

#include "cpu.h"
#include "kernel_probe.h"
#include "kernels.h"
#include "series.h"
#include "smoothing_step.h"

namespace zarn::series {

#if defined(ZARN_KERNEL_PROBE)
kernel_probe& probe() {
    static kernel_probe counters{};
    return counters;
}

void reset_probe() {
    // The counters are cleared one after another, so a pass running on another thread may leave
    // some counts from before the reset and some from after.
    for (auto& p : probe().passes) p.store(0);
    probe().fast_passes.store(0);
    probe().divided_passes.store(0);
    probe().chain_fallback.store(false);
    probe().chain_fallbacks.store(0);
}
#define ZARN_PROBE_PASS(k) probe().passes[static_cast<int>(k)].fetch_add(1)
#define ZARN_PROBE_QUOTIENT(fast) ((fast) ? probe().fast_passes : probe().divided_passes).fetch_add(1)
#else
// Without the probe the arguments are discarded unevaluated, so they must have no side effects.
#define ZARN_PROBE_PASS(k) ((void)0)
#define ZARN_PROBE_QUOTIENT(fast) ((void)0)
#endif

namespace {

// A kernel not built for this platform has no case and ends in default, so the callers' switches
// need no check of their own.
bool runnable(kernel k) {
    switch (k) {
    case kernel::scalar: return true;
#if defined(ZARN_X86)
    case kernel::sse2: return true;
    // The one case that depends on the machine at run time; the others follow from the target
    // platform.
    case kernel::avx2: return cpu_has_avx2_fma();
#endif
#if defined(ZARN_AARCH64)
    case kernel::neon: return true;
#endif
    default: return false;
    }
}

kernel choose_kernel() {
    // Order is preference, so AVX2 is tried before SSE2 on x86.
    for (kernel k : {kernel::avx2, kernel::neon, kernel::sse2})
        if (runnable(k)) return k;
    return kernel::scalar;
}

// The fast quotient is exact only under round to nearest, and only on the
// inputs fast_quotient_inputs admits; elements x[begin - length, end) are read.
[[maybe_unused]] bool use_fast_quotient([[maybe_unused]] kernel k, const float* x, std::size_t begin,
                                        std::size_t end, std::int32_t length) {
    // Needs begin >= length, or the unsigned subtraction wraps. With begin 10 and length 3 the
    // scan starts at x[7], the oldest element that bar 10 reads.
    const std::size_t first = begin - static_cast<std::size_t>(length);
    const auto inputs_admit = [&] {
#if defined(ZARN_X86)
        if (k == kernel::avx2) return fast_quotient_inputs_avx2(x, first, end);
#endif
        return fast_quotient_inputs(x, first, end);
    };
    // The rounding test comes first because it is cheap: under another mode the scan over the
    // inputs is skipped.
    const bool fast = rounding_is_nearest() && inputs_admit();
    ZARN_PROBE_QUOTIENT(fast);
    return fast;
}

}  // namespace

const char* kernel_name(kernel k) {
    switch (k) {
    case kernel::scalar: return "scalar";
    case kernel::sse2: return "sse2";
    case kernel::avx2: return "avx2";
    case kernel::neon: return "neon";
    }
    return "unknown";
}

std::vector<kernel> available_kernels() {
    std::vector<kernel> ks;
    // Scalar is always runnable, so the list is never empty.
    for (kernel k : {kernel::scalar, kernel::sse2, kernel::avx2, kernel::neon})
        if (runnable(k)) ks.push_back(k);
    return ks;
}

// The choice is the same on every thread, so a race only stores it twice.
kernel selected_kernel() {
    static std::atomic<int> chosen{-1};
    int k = chosen.load(std::memory_order_relaxed);
    // -1 means not chosen yet, which works only while no kernel has a negative value.
    if (k < 0) {
        k = static_cast<int>(choose_kernel());
        chosen.store(k, std::memory_order_relaxed);
    }
    return static_cast<kernel>(k);
}

void avg_slope_pass(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                    std::int32_t length) {
    // An empty range leaves before anything is counted or any index computed.
    if (begin >= end) return;
    if (!runnable(k)) k = kernel::scalar;  // never run instructions the CPU lacks
    ZARN_PROBE_PASS(k);
    switch (k) {
#if defined(ZARN_X86)
    case kernel::sse2: avg_slope_pass_sse2(x, y, begin, end, length); return;
    case kernel::avx2:
        avg_slope_pass_avx2(x, y, begin, end, length, use_fast_quotient(k, x, begin, end, length));
        return;
#endif
#if defined(ZARN_AARCH64)
    case kernel::neon:
        avg_slope_pass_neon(x, y, begin, end, length, use_fast_quotient(k, x, begin, end, length));
        return;
#endif
    default: avg_slope_pass_scalar(x, y, begin, end, length); return;
    }
}

void avg_slope_smooth(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                      std::int32_t length, smoothing& s) {
    // Returns with s untouched, so an empty block does not use up the seed.
    if (begin >= end) return;
    // What the pass reads against what it writes.
    const auto read_lo = reinterpret_cast<std::uintptr_t>(x + (begin - static_cast<std::size_t>(length)));
    // Both ranges are half-open, so arrays that merely touch count as apart. With y the same array
    // as x they always overlap, since bar begin is both read and written.
    const auto read_hi = reinterpret_cast<std::uintptr_t>(x + end);
    const auto write_lo = reinterpret_cast<std::uintptr_t>(y + begin);
    const auto write_hi = reinterpret_cast<std::uintptr_t>(y + end);
    if (!runnable(k)) k = kernel::scalar;
    // The fused kernels need arrays apart; everything else runs the pass,
    // then the smoothing.
    if (read_hi <= write_lo || write_hi <= read_lo) {
        switch (k) {
#if defined(ZARN_X86)
        case kernel::sse2:
            ZARN_PROBE_PASS(k);
            avg_slope_smooth_sse2(x, y, begin, end, length, s);
            return;
        case kernel::avx2:
            ZARN_PROBE_PASS(k);
            avg_slope_smooth_avx2(x, y, begin, end, length,
                                  use_fast_quotient(k, x, begin, end, length), s);
            return;
#endif
#if defined(ZARN_AARCH64)
        case kernel::neon:
            ZARN_PROBE_PASS(k);
            avg_slope_smooth_neon(x, y, begin, end, length,
                                  use_fast_quotient(k, x, begin, end, length), s);
            return;
#endif
        default: break;
        }
    }
    // Scalar and overlapping arrays arrive here. The pass counts itself, which is why only the
    // fused cases above count. All slopes are written before smoothing starts, so no slope is
    // computed from a smoothed value.
    avg_slope_pass(k, x, y, begin, end, length);
    smooth_block(s, y, begin, end);
}

}  // namespace zarn::series
