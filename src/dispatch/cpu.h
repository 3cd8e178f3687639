// What the processor and the caller's floating-point environment allow. The
// build says which instruction set this is: ZARN_X86 or ZARN_AARCH64
// (cmake/ZarnKernels.cmake).
#pragma once

#include <cstdint>

#include "series/float_model.h"

namespace zarn::series {

// The processor's features that kernels need, as bits: a kernel runs where
// the CPU has every bit it needs.
enum cpu_feature : unsigned {
    // AVX2 and FMA, and the XMM and YMM state saved by the operating system.
    cpu_avx2_fma = 1u << 0,
    // AVX-512F and VL, and the opmask and ZMM state saved as well.
    cpu_avx512 = 1u << 1,
};

// What an x86 processor reports: CPUID and XGETBV, the raw words.
struct x86_cpuid {
    std::uint32_t max_leaf = 0;   // leaf 0, EAX
    std::uint32_t leaf1_ecx = 0;  // leaf 1, ECX
    std::uint32_t leaf7_ebx = 0;  // leaf 7 subleaf 0, EBX (0 where max_leaf < 7)
    std::uint64_t xcr0 = 0;       // XGETBV(0), 0 where leaf 1 lacks OSXSAVE
};

// The features those words show: a pure function, so that a test can give
// it any processor.
unsigned cpu_features_of(const x86_cpuid& id);

// The features of this processor, asked once.
unsigned cpu_features();

// Whether the caller's rounding mode (MXCSR on x86, FPCR on AArch64) is
// round to nearest. Read only, never changed.
bool rounding_is_nearest();

}  // namespace zarn::series
