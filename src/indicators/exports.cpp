#include <zarn.h>

#include "pipelines.h"

// The SIMD kernels are compiled only when the build names the target's
// instruction set (src/sources.txt); an x86 or AArch64 build that does not
// would silently have the scalar kernel alone, several times slower.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#if !defined(ZARN_X86) && !defined(ZARN_SCALAR_ONLY)
#error "Zarn for x86: define ZARN_X86=1 and compile the x86 lines of src/sources.txt (its SIMD kernels, about 7 times faster than the scalar one), or define ZARN_SCALAR_ONLY=1 for the scalar kernel alone"
#endif
#elif defined(__aarch64__) || defined(_M_ARM64)
#if !defined(ZARN_AARCH64) && !defined(ZARN_SCALAR_ONLY)
#error "Zarn for AArch64: define ZARN_AARCH64=1 and compile the aarch64 lines of src/sources.txt (its NEON kernel), or define ZARN_SCALAR_ONLY=1 for the scalar kernel alone"
#endif
#endif
#if (defined(ZARN_X86) && !(defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86))) || \
    (defined(ZARN_AARCH64) && !(defined(__aarch64__) || defined(_M_ARM64)))
#error "Zarn: ZARN_X86 or ZARN_AARCH64 is defined for a target of another instruction set"
#endif

// A 32-bit Windows host guarantees only 4-byte stack alignment; realign on
// entry so that SSE spills inside the library stay aligned.
#if defined(__i386__) && defined(__GNUC__)
#define ZARN_ENTRY __attribute__((force_align_arg_pointer))
#else
#define ZARN_ENTRY
#endif

extern "C" {

ZARN_API ZARN_ENTRY void ZARN_CALL Zarn_Avg_Vel(const float* Input, int Length, int Smooth,
                                                int Count, float* Output) {
    zarn::indicators::avg_vel(Input, Length, Smooth, Count, Output,
                              zarn::series::selected_kernel());
}

ZARN_API ZARN_ENTRY void ZARN_CALL Zarn_Avg_Acc(const float* Input, int Length, int Smooth,
                                                int Count, float* Output) {
    using namespace zarn::indicators;
    float* scratch = acceleration_has_values(Length, Count) ? allocate_scratch(Count) : nullptr;
    avg_acc(Input, Length, Smooth, Count, Output, scratch, zarn::series::selected_kernel());
    release_scratch(scratch);
}

}  // extern "C"
