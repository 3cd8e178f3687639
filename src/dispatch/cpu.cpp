#include "cpu.h"

#include <atomic>

#if defined(ZARN_X86)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

namespace zarn::series {

#if defined(ZARN_X86)

namespace {

bool query_avx2_fma() {
    // <cpuid.h> saves the PIC register itself on 32-bit x86.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, a, b, c, d);
    const bool fma = (c & (1u << 12)) != 0, osxsave = (c & (1u << 27)) != 0,
               avx = (c & (1u << 28)) != 0;
    if (!fma || !osxsave || !avx) return false;
    unsigned xcr0_lo = 0, xcr0_hi = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    if ((xcr0_lo & 0x6u) != 0x6u) return false;  // XMM and YMM state
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}

}  // namespace

// CPUID is slow (and traps under some hypervisors): asked once. Every
// thread finds the same answer, so a race only stores it twice.
bool cpu_has_avx2_fma() {
    static std::atomic<int> known{-1};
    int v = known.load(std::memory_order_relaxed);
    if (v < 0) {
        v = query_avx2_fma() ? 1 : 0;
        known.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

bool rounding_is_nearest() { return (_mm_getcsr() & 0x6000u) == 0; }

#elif defined(ZARN_AARCH64)

bool cpu_has_avx2_fma() { return false; }

bool rounding_is_nearest() {
    unsigned long fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return ((fpcr >> 22) & 0x3u) == 0;
}

#else

bool cpu_has_avx2_fma() { return false; }

// No fast quotient is built here, so nothing depends on the answer.
bool rounding_is_nearest() { return false; }

#endif

}  // namespace zarn::series
