// The kernel table and the two entry points that look kernels up in it.
#include <atomic>

#include "cpu.h"
#include "dispatch.h"
#include "kernel_probe.h"

namespace zarn::series {

#if defined(ZARN_KERNEL_PROBE)
kernel_probe& probe() {
    static kernel_probe counters{};
    return counters;
}

void reset_probe() {
    for (auto& p : probe().passes) p.store(0);
    probe().fast_passes.store(0);
    probe().divided_passes.store(0);
    probe().chain_fallback.store(false);
    probe().chain_fallbacks.store(0);
}
#endif

namespace {

bool always() { return true; }

void scalar_pass(const float* x, float* y, std::size_t begin, std::size_t end, std::int32_t length,
                 const pass_plan&) {
    avg_slope_pass_scalar(x, y, begin, end, length);
}

std::size_t scalar_pass_smooth(const float* x, float* y, std::size_t begin, std::size_t end,
                               std::int32_t length, const pass_plan&, smoothing& s) {
    avg_slope_pass_scalar(x, y, begin, end, length);
    smooth(s, y, begin, end);
    return 0;
}

// From the plainest to the fastest: the last row the CPU runs is chosen.
constexpr kernel_row table[] = {
    {kernel::scalar, "scalar", always, scalar_pass, scalar_pass_smooth, nullptr},
#if defined(ZARN_X86)
    {kernel::sse2, "sse2", always, avg_slope_pass_sse2, avg_slope_smooth_sse2, nullptr},
    {kernel::avx2, "avx2", cpu_has_avx2_fma, avg_slope_pass_avx2, avg_slope_smooth_avx2,
     fast_quotient_inputs_avx2},
#endif
#if defined(ZARN_AARCH64)
    {kernel::neon, "neon", always, avg_slope_pass_neon, avg_slope_smooth_neon,
     fast_quotient_inputs},
#endif
#if defined(__wasm_simd128__)
    // Only a module built for SIMD128 has it, and only an engine with SIMD128 loads that.
    {kernel::simd128, "simd128", always, avg_slope_pass_simd128, avg_slope_smooth_simd128, nullptr},
#endif
};

// Never a kernel whose instructions the CPU lacks.
const kernel_row& row_of(kernel k) {
    for (const kernel_row& r : table)
        if (r.id == k && r.runnable()) return r;
    return table[0];
}

// The fast quotient is exact only under round to nearest, and only on the
// inputs the row admits; elements x[begin - length, end) are read. Counted
// here, the one place every pass goes through.
pass_plan plan_pass(const kernel_row& r, const float* x, std::size_t begin, std::size_t end,
                    std::int32_t length, arrays a) {
    const bool fast = r.admits != nullptr && rounding_is_nearest() &&
                      r.admits(x, begin - static_cast<std::size_t>(length), end);
    bool serial_chain = false;
#if defined(ZARN_KERNEL_PROBE)
    probe().passes[static_cast<int>(r.id)].fetch_add(1);
    if (r.admits != nullptr) (fast ? probe().fast_passes : probe().divided_passes).fetch_add(1);
    serial_chain = probe().chain_fallback.load();
#endif
    return {fast, a == arrays::apart, serial_chain};
}

}  // namespace

std::span<const kernel_row> kernel_table() { return table; }

// The choice is the same on every thread, so a race only stores it twice.
kernel selected_kernel() {
    static std::atomic<int> chosen{-1};
    int k = chosen.load(std::memory_order_relaxed);
    if (k < 0) {
        k = static_cast<int>(table[0].id);
        for (const kernel_row& r : table)
            if (r.runnable()) k = static_cast<int>(r.id);
        chosen.store(k, std::memory_order_relaxed);
    }
    return static_cast<kernel>(k);
}

void avg_slope_pass(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                    std::int32_t length, arrays a) {
    if (begin >= end) return;
    const kernel_row& r = row_of(k);
    r.pass(x, y, begin, end, length, plan_pass(r, x, begin, end, length, a));
}

void avg_slope_smooth(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                      std::int32_t length, arrays a, smoothing& s) {
    if (begin >= end) return;
    const kernel_row& r = row_of(k);
    const pass_plan plan = plan_pass(r, x, begin, end, length, a);
    // The fused passes need what they read apart from what they write.
    if (a == arrays::shared) {
        r.pass(x, y, begin, end, length, plan);
        smooth(s, y, begin, end);
        return;
    }
    [[maybe_unused]] const std::size_t recomputed = r.pass_smooth(x, y, begin, end, length, plan, s);
#if defined(ZARN_KERNEL_PROBE)
    probe().chain_fallbacks.fetch_add(recomputed);
#endif
}

}  // namespace zarn::series
