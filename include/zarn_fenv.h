/*
 * zarn_fenv.h - the defined arithmetic around a call, for hosts that cannot
 * vouch for their thread's floating-point environment.
 *
 * Zarn_Avg_Vel and Zarn_Avg_Acc compute in the calling thread's
 * floating-point mode and never change it. Their defined bits need round to
 * nearest with gradual underflow; a process can lose that without any flag
 * of its own, for example when it (or any library or Python extension it
 * loads) was linked with -ffast-math, -Ofast or -funsafe-math-optimizations,
 * whose start-up code sets flush-to-zero and denormals-are-zero for the
 * whole process (GCC's -mno-daz-ftz keeps that code out). Around a call:
 *
 *   zarn_fp_env env;
 *   zarn_fp_enter(&env);      // round to nearest, no FTZ/DAZ, traps masked
 *   Zarn_Avg_Vel(in, 14, 3, n, out);
 *   zarn_fp_leave(&env);      // the caller's mode back, the flags raised kept
 *
 * Both cost a few cycles, and nothing when the mode is already the defined
 * one. The engine (zarn_engine.h), zarn.hpp and the bindings do this
 * themselves. C99 or C++; the functions have internal linkage.
 */
#ifndef ZARN_FENV_H
#define ZARN_FENV_H

#if defined(__cplusplus)
#  define ZARN_FENV_INLINE static inline
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L
#  define ZARN_FENV_INLINE static inline
#elif defined(__GNUC__)
#  define ZARN_FENV_INLINE static __inline__
#else
#  define ZARN_FENV_INLINE static
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#  define ZARN_FENV_X86_ASM 1
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#  include <xmmintrin.h>
#  define ZARN_FENV_X86_MSVC 1
#elif defined(__aarch64__) && defined(__GNUC__)
#  define ZARN_FENV_AARCH64 1
#elif defined(__arm__) && defined(__GNUC__) && defined(__ARM_FP)
#  define ZARN_FENV_ARM 1
#elif defined(__wasm__)
   /* WebAssembly has one mode: round to nearest, gradual underflow. */
#  define ZARN_FENV_NONE 1
#else
#  include <fenv.h>
#  define ZARN_FENV_C99 1
#endif

/* What zarn_fp_enter changed, for zarn_fp_leave. */
typedef struct zarn_fp_env {
    unsigned long saved;
    int changed;
} zarn_fp_env;

#if defined(ZARN_FENV_X86_ASM) || defined(ZARN_FENV_X86_MSVC)
/* MXCSR: the six exception flags in bits 0-5; all else is control. The
 * defined control is the power-on one: every exception masked, round to
 * nearest, FTZ (bit 15) and DAZ (bit 6) clear. */
#  define ZARN_FENV_FLAGS 0x3Fu
#  define ZARN_FENV_DEFINED 0x1F80u
ZARN_FENV_INLINE unsigned long zarn_fp_get_(void) {
#  if defined(ZARN_FENV_X86_ASM)
    unsigned int csr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr) : : "memory");
    return csr;
#  else
    return _mm_getcsr();
#  endif
}
ZARN_FENV_INLINE void zarn_fp_set_(unsigned long v) {
#  if defined(ZARN_FENV_X86_ASM)
    unsigned int csr = (unsigned int)v;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr) : "memory");
#  else
    _mm_setcsr((unsigned int)v);
#  endif
}
ZARN_FENV_INLINE unsigned long zarn_fp_defined_(unsigned long v) {
    return (v & ZARN_FENV_FLAGS) | ZARN_FENV_DEFINED;
}
#elif defined(ZARN_FENV_AARCH64) || defined(ZARN_FENV_ARM)
/* FPCR (AArch64) or FPSCR (32-bit Arm): clear flush-to-zero (bit 24),
 * the rounding mode (bits 22-23: nearest), FZ16 (bit 19), the trap
 * enables (bits 8-12, 15) and, on AArch64, FIZ and AH (bits 0-1). FPSCR
 * also holds the cumulative flags (bits 0-4, 7), which are kept. */
#  if defined(ZARN_FENV_AARCH64)
#    define ZARN_FENV_FLAGS 0x0ul
#    define ZARN_FENV_CLEARED 0x01C89F03ul
#  else
#    define ZARN_FENV_FLAGS 0x9Ful
#    define ZARN_FENV_CLEARED 0x01C89F00ul
#  endif
ZARN_FENV_INLINE unsigned long zarn_fp_get_(void) {
    unsigned long v;
#  if defined(ZARN_FENV_AARCH64)
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v) : : "memory");
#  else
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(v) : : "memory");
#  endif
    return v;
}
ZARN_FENV_INLINE void zarn_fp_set_(unsigned long v) {
#  if defined(ZARN_FENV_AARCH64)
    __asm__ __volatile__("msr fpcr, %0" : : "r"(v) : "memory");
#  else
    __asm__ __volatile__("vmsr fpscr, %0" : : "r"(v) : "memory");
#  endif
}
ZARN_FENV_INLINE unsigned long zarn_fp_defined_(unsigned long v) { return v & ~ZARN_FENV_CLEARED; }
#endif

/* Sets the defined mode on this thread, recording what to restore. */
ZARN_FENV_INLINE void zarn_fp_enter(zarn_fp_env *env) {
#if defined(ZARN_FENV_FLAGS)
    const unsigned long now = zarn_fp_get_();
    const unsigned long defined = zarn_fp_defined_(now);
    env->saved = now;
    env->changed = defined != now;
    if (env->changed) zarn_fp_set_(defined);
#elif defined(ZARN_FENV_C99)
    const int mode = fegetround();
    env->saved = (unsigned long)(long)mode;
    env->changed = mode != FE_TONEAREST;
    if (env->changed) fesetround(FE_TONEAREST);
#else
    env->saved = 0;
    env->changed = 0;
#endif
}

/* Restores the mode zarn_fp_enter found; the exception flags raised in
 * between stay raised. */
ZARN_FENV_INLINE void zarn_fp_leave(const zarn_fp_env *env) {
    if (!env->changed) return;
#if defined(ZARN_FENV_FLAGS)
    zarn_fp_set_((env->saved & ~ZARN_FENV_FLAGS) | (zarn_fp_get_() & ZARN_FENV_FLAGS));
#elif defined(ZARN_FENV_C99)
    fesetround((int)(long)env->saved);
#endif
}

#endif /* ZARN_FENV_H */
