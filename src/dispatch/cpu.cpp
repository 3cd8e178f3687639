#include "cpu.h"

#include <atomic>

#if defined(ZARN_X86)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

namespace zarn::series {

unsigned cpu_features_of(const x86_cpuid& id) {
    const bool fma = (id.leaf1_ecx & (1u << 12)) != 0, osxsave = (id.leaf1_ecx & (1u << 27)) != 0,
               avx = (id.leaf1_ecx & (1u << 28)) != 0;
    if (id.max_leaf < 7 || !fma || !osxsave || !avx) return 0;
    // XCR0: bits 1-2 the XMM and YMM state, 5-7 the opmask, ZMM0-15 upper
    // halves and ZMM16-31.
    constexpr std::uint64_t ymm_state = 0x6, zmm_state = 0xE0;
    if ((id.xcr0 & ymm_state) != ymm_state) return 0;
    const bool avx2 = (id.leaf7_ebx & (1u << 5)) != 0;
    if (!avx2) return 0;
    unsigned features = cpu_avx2_fma;
    const bool avx512f = (id.leaf7_ebx & (1u << 16)) != 0, avx512vl = (id.leaf7_ebx & (1u << 31)) != 0;
    if (avx512f && avx512vl && (id.xcr0 & zmm_state) == zmm_state) features |= cpu_avx512;
    return features;
}

#if defined(ZARN_X86)

namespace {

x86_cpuid query_cpuid() {
    // <cpuid.h> saves the PIC register itself on 32-bit x86.
    x86_cpuid id;
    unsigned a = 0, b = 0, c = 0, d = 0;
    id.max_leaf = __get_cpuid_max(0, nullptr);
    if (id.max_leaf < 1) return id;
    __cpuid(1, a, b, c, d);
    id.leaf1_ecx = c;
    if ((c & (1u << 27)) != 0) {  // OSXSAVE: XGETBV may be executed
        unsigned xcr0_lo = 0, xcr0_hi = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
        id.xcr0 = (static_cast<std::uint64_t>(xcr0_hi) << 32) | xcr0_lo;
    }
    if (id.max_leaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        id.leaf7_ebx = b;
    }
    return id;
}

}  // namespace

// CPUID is slow (and traps under some hypervisors): asked once. Every
// thread finds the same answer, so a race only stores it twice.
unsigned cpu_features() {
    static std::atomic<int> known{-1};
    int v = known.load(std::memory_order_relaxed);
    if (v < 0) {
        v = static_cast<int>(cpu_features_of(query_cpuid()));
        known.store(v, std::memory_order_relaxed);
    }
    return static_cast<unsigned>(v);
}

bool rounding_is_nearest() { return (_mm_getcsr() & 0x6000u) == 0; }

#elif defined(ZARN_AARCH64)

unsigned cpu_features() { return 0; }

bool rounding_is_nearest() {
    unsigned long fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return ((fpcr >> 22) & 0x3u) == 0;
}

#else

unsigned cpu_features() { return 0; }

// No fast quotient is built here, so nothing depends on the answer.
bool rounding_is_nearest() { return false; }

#endif

}  // namespace zarn::series
