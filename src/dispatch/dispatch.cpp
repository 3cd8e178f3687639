// The kernel table and the two entry points that look kernels up in it.
#include <cstdint>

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

// From the plainest to the fastest; the dispatch takes the last row the CPU
// runs whose least bars the call reaches. AVX-512 only from 256 bars: on
// fewer its 16-lane groups leave more bars to the scalar tail, and it was
// measured up to 1.27 times slower than AVX2 (95 bars at Length 5), on par
// at about 300 bars, faster from about 1000 (docs/performance.md).
constexpr kernel_row table[] = {
    {kernel::scalar, "scalar", 0, 0, scalar_pass, scalar_pass_smooth, nullptr},
#if defined(ZARN_X86)
    {kernel::sse2, "sse2", 0, 0, avg_slope_pass_sse2, avg_slope_smooth_sse2, nullptr},
    {kernel::avx2, "avx2", cpu_avx2_fma, 0, avg_slope_pass_avx2, avg_slope_smooth_avx2,
     fast_quotient_inputs_avx2},
    {kernel::avx512, "avx512", cpu_avx2_fma | cpu_avx512, 256, avg_slope_pass_avx512,
     avg_slope_smooth_avx512, fast_quotient_inputs_avx512},
#endif
#if defined(ZARN_AARCH64)
    {kernel::neon, "neon", 0, 0, avg_slope_pass_neon, avg_slope_smooth_neon, fast_quotient_inputs},
#endif
#if defined(__wasm_simd128__)
    // Only a module built for SIMD128 has it, and only an engine with SIMD128 loads that.
    {kernel::simd128, "simd128", 0, 0, avg_slope_pass_simd128, avg_slope_smooth_simd128, nullptr},
#endif
};

// Never a kernel whose instructions the CPU lacks.
const kernel_row& row_of(kernel k) {
    const kernel_row* r = find_kernel(k);
    return r != nullptr && runnable(*r) ? *r : table[0];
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

const kernel_row* find_kernel(kernel k) {
    for (const kernel_row& r : table)
        if (r.id == k) return &r;
    return nullptr;
}

const kernel_row* find_kernel(std::string_view name) {
    for (const kernel_row& r : table)
        if (name == r.name) return &r;
    return nullptr;
}

bool runnable(const kernel_row& r, unsigned cpu_features) { return (r.needs & ~cpu_features) == 0; }

bool runnable(const kernel_row& r) { return runnable(r, cpu_features()); }

kernel choose_kernel(unsigned cpu_features, std::int32_t length, std::int32_t count) {
    const std::int64_t bars = static_cast<std::int64_t>(count) - length;
    kernel k = table[0].id;
    for (const kernel_row& r : table)
        if (runnable(r, cpu_features) && (r.least_bars == 0 || bars >= r.least_bars)) k = r.id;
    return k;
}

kernel selected_kernel(std::int32_t length, std::int32_t count) {
    return choose_kernel(cpu_features(), length, count);
}

kernel selected_kernel() { return selected_kernel(0, INT32_MAX); }

const char* selected_kernel_name(std::int32_t length, std::int32_t count) {
    return find_kernel(selected_kernel(length, count))->name;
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
