// The arithmetic every source of the library is built for, and its two
// primitives: each float operation rounded to float before the next, no
// multiply-add fused by the compiler, and one NaN pattern in the output.
// Every source file of the library includes it, so that a build with other
// float evaluation fails rather than giving other bits.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "Zarn's sources are C++20: compile them with -std=c++20 (the flags of src/flags.txt; zarn.h and zarn.hpp take C and C++17)"
#endif

// x87 arithmetic (32-bit x86 by default, or -mfpmath=387 on x86-64) keeps
// floats in wider registers; -msse2 -mfpmath=sse last on the command line
// undoes any earlier -mfpmath=387, -mfpmath=both, -mno-sse or -mno-sse2.
#if (defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0) || (defined(__i386__) && !defined(__SSE2_MATH__))
#if defined(__i386__) || defined(__x86_64__)
#error "Zarn needs float arithmetic evaluated in float (FLT_EVAL_METHOD 0), in SSE registers, not x87 ones: add -msse2 -mfpmath=sse, after any other -mfpmath or -mno-sse flag"
#else
#error "Zarn needs float arithmetic evaluated in float (FLT_EVAL_METHOD 0): where float is evaluated in double add -fexcess-precision=fast"
#endif
#endif

// The SIMD kernels are compiled only when the build names the target's
// instruction set (src/flags.txt); an x86 or AArch64 build that does not
// would silently have the scalar kernel alone, several times slower.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#if !defined(ZARN_X86) && !defined(ZARN_SCALAR_ONLY)
#error "Zarn for x86: define ZARN_X86=1 (src/flags.txt) and compile the x86 lines of src/sources.txt (its SIMD kernels, about 7 times faster than the scalar one), or define ZARN_SCALAR_ONLY=1 for the scalar kernel alone"
#endif
#elif defined(__aarch64__) || defined(_M_ARM64)
#if !defined(ZARN_AARCH64) && !defined(ZARN_SCALAR_ONLY)
#error "Zarn for AArch64: define ZARN_AARCH64=1 (src/flags.txt) and compile the aarch64 lines of src/sources.txt (its NEON kernel), or define ZARN_SCALAR_ONLY=1 for the scalar kernel alone"
#endif
#endif
#if (defined(ZARN_X86) && !(defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86))) || \
    (defined(ZARN_AARCH64) && !(defined(__aarch64__) || defined(_M_ARM64)))
#error "Zarn: ZARN_X86 or ZARN_AARCH64 is defined for a target of another instruction set"
#endif

// Whatever floating-point flags the including project sets (-ffast-math,
// -Ofast, -funsafe-math-optimizations, -ffinite-math-only,
// -fno-signed-zeros, -freciprocal-math, -fassociative-math), every function
// defined after this point in a source of the library is compiled with
// IEEE semantics: no reassociation, no reciprocals, signed zeros, NaN and
// infinities honoured, no contraction. The pragmas hold to the end of the
// translation unit; this header comes before any arithmetic of the library.
#if defined(__clang__)
#pragma float_control(precise, on)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("no-fast-math", "no-unsafe-math-optimizations", "no-associative-math", \
                     "no-reciprocal-math", "signed-zeros", "trapping-math", "no-finite-math-only", \
                     "math-errno", "fp-contract=off")
#elif defined(_MSC_VER)
#pragma float_control(precise, on)
#pragma fp_contract(off)
#endif

namespace zarn::series {
// Internal linkage for all of it: each translation unit has its own copy,
// compiled for its own instruction set (a kernel's AVX2 copy can never be
// the one another unit calls).
namespace {

// v as computed: the compiler cannot fuse the operation that made it with
// the one that uses it into a multiply-add, whatever -ffp-contract says.
// GCC ignores #pragma STDC FP_CONTRACT and clang fuses despite it at
// -ffp-contract=fast; GCC's barrier builtin and an empty asm holding the
// value in a float register emit no instruction. Under AVX-512VL, GCC 12
// turns the builtin on a 256- or 512-bit vector into a rebuild of its upper
// lanes element by element (nine shuffles for a ymm value: the smoothing's
// lanes took 1.8 times as long), so there the asm holds it, in any of the 32
// vector registers.
template <class T>
inline T no_contract(T v) noexcept {
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12 && !defined(__AVX512VL__)
    return __builtin_assoc_barrier(v);
#elif defined(__GNUC__)
#if defined(__AVX512F__)
    __asm__("" : "+v"(v));
#elif defined(__x86_64__) || defined(__i386__)
    __asm__("" : "+x"(v));
#elif defined(__aarch64__) || defined(__arm__)
    __asm__("" : "+w"(v));
#elif defined(__riscv) || defined(__powerpc__) || defined(__s390x__)
    __asm__("" : "+f"(v));
#elif !defined(__wasm__)  // WebAssembly has no fused multiply-add to contract into
    __asm__("" : "+m"(v));
#endif
    return v;
#else
    volatile T held = v;
    return held;
#endif
}

// The one NaN the library writes, whatever NaN its arithmetic made: the
// quiet NaN without sign or payload.
constexpr std::uint32_t canonical_nan_bits = 0x7FC00000u;

inline std::uint32_t float_bits(float v) noexcept {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Decided on the bits: no floating-point flag can fold it away.
inline bool is_nan(float v) noexcept { return (float_bits(v) & 0x7FFFFFFFu) > 0x7F800000u; }

// All in integers, as a select the compiler vectorizes.
inline float canonical_nan(float v) noexcept {
    const std::uint32_t b = float_bits(v);
    const std::uint32_t out = (b & 0x7FFFFFFFu) > 0x7F800000u ? canonical_nan_bits : b;
    float r;
    std::memcpy(&r, &out, sizeof r);
    return r;
}

}  // namespace
}  // namespace zarn::series
