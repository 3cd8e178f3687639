// What the processor and the caller's floating-point environment allow.
#pragma once

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define ZARN_X86 1
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
#define ZARN_AARCH64 1
#endif

namespace zarn::series {

// AVX2 and FMA on the CPU, and YMM state saved by the operating system.
bool cpu_has_avx2_fma();

// Whether the caller's rounding mode (MXCSR on x86, FPCR on AArch64) is
// round to nearest. Read only, never changed.
bool rounding_is_nearest();

}  // namespace zarn::series
