// One vector type per instruction set, with the few operations the slope
// pass needs. Each struct is usable only in a translation unit built for
// its instruction set. no_contract and canonical_nan are the vector forms
// of those of float_model.h: a value the compiler cannot fuse into a
// multiply-add, and every NaN lane made 0x7FC00000.
#pragma once

#include <cstddef>
#include <cstdint>

#include "series/float_model.h"

#if defined(ZARN_SIMD_SSE2) || defined(ZARN_SIMD_AVX2) || defined(ZARN_SIMD_AVX512)
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
// GCC 12's 512-bit intrinsics start from _mm512_undefined_ps(), which it
// then says may be used uninitialized wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif
#if defined(ZARN_SIMD_NEON)
#include <arm_neon.h>
#endif
#if defined(ZARN_SIMD_SIMD128)
#include <wasm_simd128.h>
#endif

// The group loops are inlined into their callers: a call costs more than a
// short look-back's work.
#if defined(__GNUC__)
#define ZARN_GROUP_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define ZARN_GROUP_INLINE __forceinline
#else
#define ZARN_GROUP_INLINE inline
#endif
#if defined(__GNUC__)
#define ZARN_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define ZARN_NOINLINE __declspec(noinline)
#else
#define ZARN_NOINLINE
#endif

namespace zarn::series {
namespace {

// The fast quotient d / k = fma(d, zh, d * zl) with zh = RN(1/k) and
// zl = RN(1/k - zh), where fma(-zh, k, 1) is the exact residual 1 - zh k.

#if defined(ZARN_SIMD_SSE2)
struct sse2_ops {
    using V = __m128;
    static constexpr std::size_t lanes = 4;
    static constexpr std::size_t unroll = 4;
    static constexpr bool has_fast_quotient = false;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V set1(float v) { return _mm_set1_ps(v); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V div(V a, V b) { return _mm_div_ps(a, b); }
    static V no_contract(V v) { return series::no_contract(v); }
    static void transpose(V (&r)[lanes]) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
    // Lane c gets lane c - 1.
    static V shift_up(V a) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4)); }
    // All ones where a and b have the same bits, or'ed into m.
    static V or_same_bits(V m, V a, V b) {
        return _mm_or_ps(m, _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))));
    }
    static V canonical_nan(V v) {
        const V nan = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(canonical_nan_bits)));
        const V unordered = _mm_cmpunord_ps(v, v);
        return _mm_or_ps(_mm_andnot_ps(unordered, v), _mm_and_ps(unordered, nan));
    }
};
#endif

#if defined(ZARN_SIMD_AVX2)
struct avx2_ops {
    using V = __m256;
    static constexpr std::size_t lanes = 8;
    // Six groups of 8 bars share each look-back's factors and keep their sums
    // in registers. 32-bit x86 has only 8 vector registers: three sums hide
    // the add latency, at the cost of reloading two of the newest values.
    static constexpr std::size_t unroll = sizeof(void*) == 8 ? 6 : 3;
    static constexpr bool has_fast_quotient = true;
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V set1(float v) { return _mm256_set1_ps(v); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }
    static V no_contract(V v) { return series::no_contract(v); }
    static void transpose(V (&r)[lanes]) {
        V t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
            t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
        }
        for (int i = 0; i < 8; i += 4) {
            u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
            u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        for (int i = 0; i < 4; ++i) {
            r[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
            r[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
        }
    }
    static V shift_up(V a) { return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)); }
    static V or_same_bits(V m, V a, V b) {
        return _mm256_or_ps(m, _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b))));
    }
    static V canonical_nan(V v) {
        const V nan = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(canonical_nan_bits)));
        return _mm256_blendv_ps(v, nan, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
    }
    static V iota(std::int32_t first) {
        return _mm256_cvtepi32_ps(
            _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    }
    static V fast_quotient(V d, V zh, V zl) { return _mm256_fmadd_ps(d, zh, _mm256_mul_ps(d, zl)); }
    static void factors(V k, V& zh, V& zl) {
        const V one = set1(1.0f);
        zh = div(one, k);
        zl = div(_mm256_fnmadd_ps(zh, k, one), k);
    }
};
#endif

#if defined(ZARN_SIMD_AVX512)
struct avx512_ops {
    using V = __m512;
    static constexpr std::size_t lanes = 16;
    // Nine groups of 16 bars, two to a stack block, in 32 registers; three
    // in the 8 registers of 32-bit x86.
    static constexpr std::size_t unroll = sizeof(void*) == 8 ? 9 : 3;
    static constexpr bool has_fast_quotient = true;
    // Sixteen lanes cannot warm up from Smooth 11 on, nor in a short block:
    // eight smooth those; and every block on 32-bit x86, whose 8 registers
    // do not hold a 16-lane transpose (measured 1.17 times AVX2's time at
    // Length 1 there).
    using narrower_ops = avx2_ops;
    static constexpr bool narrower_only = sizeof(void*) == 4;
    static V load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, V v) { _mm512_storeu_ps(p, v); }
    static V set1(float v) { return _mm512_set1_ps(v); }
    static V sub(V a, V b) { return _mm512_sub_ps(a, b); }
    static V add(V a, V b) { return _mm512_add_ps(a, b); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V div(V a, V b) { return _mm512_div_ps(a, b); }
    static V no_contract(V v) { return series::no_contract(v); }
    static void transpose(V (&r)[lanes]) {
        V t[16], u[16];
        for (int i = 0; i < 16; i += 2) {
            t[i] = _mm512_unpacklo_ps(r[i], r[i + 1]);
            t[i + 1] = _mm512_unpackhi_ps(r[i], r[i + 1]);
        }
        for (int i = 0; i < 16; i += 4) {
            u[i] = _mm512_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 1] = _mm512_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
            u[i + 2] = _mm512_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 3] = _mm512_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        // u[4 q + c] holds, in its 128-bit block b, column 4 b + c of rows
        // 4 q ... 4 q + 3: two block shuffles gather each column's four.
        for (int i = 0; i < 4; ++i) {
            t[i] = _mm512_shuffle_f32x4(u[i], u[i + 4], 0x88);
            t[i + 4] = _mm512_shuffle_f32x4(u[i], u[i + 4], 0xDD);
            t[i + 8] = _mm512_shuffle_f32x4(u[i + 8], u[i + 12], 0x88);
            t[i + 12] = _mm512_shuffle_f32x4(u[i + 8], u[i + 12], 0xDD);
        }
        for (int i = 0; i < 4; ++i) {
            r[i] = _mm512_shuffle_f32x4(t[i], t[i + 8], 0x88);
            r[i + 8] = _mm512_shuffle_f32x4(t[i], t[i + 8], 0xDD);
            r[i + 4] = _mm512_shuffle_f32x4(t[i + 4], t[i + 12], 0x88);
            r[i + 12] = _mm512_shuffle_f32x4(t[i + 4], t[i + 12], 0xDD);
        }
    }
    static V shift_up(V a) {
        return _mm512_permutexvar_ps(_mm512_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14), a);
    }
    static V or_same_bits(V m, V a, V b) {
        const __mmask16 same = _mm512_cmpeq_epi32_mask(_mm512_castps_si512(a), _mm512_castps_si512(b));
        return _mm512_castsi512_ps(_mm512_mask_set1_epi32(_mm512_castps_si512(m), same, -1));
    }
    // On the bits, as float_model.h's: clang makes _mm512_cmp_ps_mask a
    // float compare that -ffinite-math-only folds away.
    static V canonical_nan(V v) {
        const __m512i magnitude = _mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7FFFFFFF));
        const __mmask16 nan = _mm512_cmpgt_epu32_mask(magnitude, _mm512_set1_epi32(0x7F800000));
        return _mm512_mask_mov_ps(v, nan, _mm512_castsi512_ps(_mm512_set1_epi32(static_cast<int>(canonical_nan_bits))));
    }
    static V iota(std::int32_t first) {
        return _mm512_cvtepi32_ps(_mm512_add_epi32(
            _mm512_set1_epi32(first), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
    }
    static V fast_quotient(V d, V zh, V zl) { return _mm512_fmadd_ps(d, zh, _mm512_mul_ps(d, zl)); }
    static void factors(V k, V& zh, V& zl) {
        const V one = set1(1.0f);
        zh = div(one, k);
        zl = div(_mm512_fnmadd_ps(zh, k, one), k);
    }
};
#endif

#if defined(ZARN_SIMD_NEON)
struct neon_ops {
    using V = float32x4_t;
    static constexpr std::size_t lanes = 4;
    // Twelve vectors, 48 bars, as the AVX2 shape: 32 registers hold their
    // newest values, their sums and the look-back's factors.
    static constexpr std::size_t unroll = 12;
    static constexpr bool has_fast_quotient = true;
    static V load(const float* p) { return vld1q_f32(p); }
    static void store(float* p, V v) { vst1q_f32(p, v); }
    static V set1(float v) { return vdupq_n_f32(v); }
    static V sub(V a, V b) { return vsubq_f32(a, b); }
    static V add(V a, V b) { return vaddq_f32(a, b); }
    static V mul(V a, V b) { return vmulq_f32(a, b); }
    static V div(V a, V b) { return vdivq_f32(a, b); }
    static V no_contract(V v) { return series::no_contract(v); }
    static void transpose(V (&r)[lanes]) {
        const float32x4x2_t a = vtrnq_f32(r[0], r[1]), b = vtrnq_f32(r[2], r[3]);
        r[0] = vcombine_f32(vget_low_f32(a.val[0]), vget_low_f32(b.val[0]));
        r[1] = vcombine_f32(vget_low_f32(a.val[1]), vget_low_f32(b.val[1]));
        r[2] = vcombine_f32(vget_high_f32(a.val[0]), vget_high_f32(b.val[0]));
        r[3] = vcombine_f32(vget_high_f32(a.val[1]), vget_high_f32(b.val[1]));
    }
    static V shift_up(V a) { return vextq_f32(vdupq_n_f32(0.0f), a, 3); }
    static V or_same_bits(V m, V a, V b) {
        return vreinterpretq_f32_u32(vorrq_u32(vreinterpretq_u32_f32(m),
                                               vceqq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b))));
    }
    static V canonical_nan(V v) {
        return vbslq_f32(vceqq_f32(v, v), v, vreinterpretq_f32_u32(vdupq_n_u32(canonical_nan_bits)));
    }
    static V iota(std::int32_t first) {
        const std::int32_t steps[4] = {0, 1, 2, 3};
        return vcvtq_f32_s32(vaddq_s32(vdupq_n_s32(first), vld1q_s32(steps)));
    }
    static V fast_quotient(V d, V zh, V zl) { return vfmaq_f32(vmulq_f32(d, zl), d, zh); }
    static void factors(V k, V& zh, V& zl) {
        const V one = set1(1.0f);
        zh = div(one, k);
        zl = div(vfmsq_f32(one, zh, k), k);
    }
};
#endif

#if defined(ZARN_SIMD_SIMD128)
// No fast quotient: wasm has no fused multiply-add of defined rounding
// (relaxed SIMD's may or may not fuse).
struct simd128_ops {
    using V = v128_t;
    static constexpr std::size_t lanes = 4;
    static constexpr std::size_t unroll = 4;
    static constexpr bool has_fast_quotient = false;
    static V load(const float* p) { return wasm_v128_load(p); }
    static void store(float* p, V v) { wasm_v128_store(p, v); }
    static V set1(float v) { return wasm_f32x4_splat(v); }
    static V sub(V a, V b) { return wasm_f32x4_sub(a, b); }
    static V add(V a, V b) { return wasm_f32x4_add(a, b); }
    static V mul(V a, V b) { return wasm_f32x4_mul(a, b); }
    static V div(V a, V b) { return wasm_f32x4_div(a, b); }
    static V no_contract(V v) { return series::no_contract(v); }
    static void transpose(V (&r)[lanes]) {
        const V t0 = wasm_i32x4_shuffle(r[0], r[1], 0, 4, 1, 5), t1 = wasm_i32x4_shuffle(r[0], r[1], 2, 6, 3, 7);
        const V t2 = wasm_i32x4_shuffle(r[2], r[3], 0, 4, 1, 5), t3 = wasm_i32x4_shuffle(r[2], r[3], 2, 6, 3, 7);
        r[0] = wasm_i32x4_shuffle(t0, t2, 0, 1, 4, 5);
        r[1] = wasm_i32x4_shuffle(t0, t2, 2, 3, 6, 7);
        r[2] = wasm_i32x4_shuffle(t1, t3, 0, 1, 4, 5);
        r[3] = wasm_i32x4_shuffle(t1, t3, 2, 3, 6, 7);
    }
    static V shift_up(V a) { return wasm_i32x4_shuffle(wasm_i32x4_splat(0), a, 0, 4, 5, 6); }
    static V or_same_bits(V m, V a, V b) { return wasm_v128_or(m, wasm_i32x4_eq(a, b)); }
    static V canonical_nan(V v) {
        const V nan = wasm_i32x4_splat(static_cast<std::int32_t>(canonical_nan_bits));
        return wasm_v128_bitselect(v, nan, wasm_f32x4_eq(v, v));
    }
};
#endif

}  // namespace
}  // namespace zarn::series
