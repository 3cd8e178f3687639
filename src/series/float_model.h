// The arithmetic every source of the library is built for, and its two
// primitives: each float operation rounded to float before the next, no
// multiply-add fused by the compiler, and one NaN pattern in the output.
// Every source file of the library includes it, so that a build with other
// float evaluation fails rather than giving other bits.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

#if (defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0) || (defined(__i386__) && !defined(__SSE2_MATH__))
#error "Zarn needs float arithmetic evaluated in float (FLT_EVAL_METHOD 0): on 32-bit x86 add -msse2 -mfpmath=sse; where float is evaluated in double add -fexcess-precision=fast"
#endif
#if defined(__FAST_MATH__)
#error "Zarn needs IEEE float arithmetic: build it without -ffast-math"
#endif

namespace zarn::series {

// v as computed: the compiler cannot fuse the operation that made it with
// the one that uses it into a multiply-add, whatever -ffp-contract says.
// GCC ignores #pragma STDC FP_CONTRACT and clang fuses despite it at
// -ffp-contract=fast; GCC's barrier builtin and an empty asm holding the
// value in a float register emit no instruction.
template <class T>
inline T no_contract(T v) noexcept {
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
    return __builtin_assoc_barrier(v);
#elif defined(__GNUC__)
#if defined(__x86_64__) || defined(__i386__)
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

inline float canonical_nan(float v) noexcept {
    return v != v ? std::bit_cast<float>(canonical_nan_bits) : v;
}

}  // namespace zarn::series
