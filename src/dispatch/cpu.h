// What the processor and the caller's floating-point environment allow. The
// build says which instruction set this is: ZARN_X86 or ZARN_AARCH64
// (cmake/ZarnKernels.cmake).
#pragma once

#include "series/float_model.h"

namespace zarn::series {

// AVX2 and FMA on the CPU, and YMM state saved by the operating system.
bool cpu_has_avx2_fma();

// Whether the caller's rounding mode (MXCSR on x86, FPCR on AArch64) is
// round to nearest. Read only, never changed.
bool rounding_is_nearest();

}  // namespace zarn::series
