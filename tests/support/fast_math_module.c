/*
 * A module that puts its host process in flush-to-zero mode, for the
 * bindings' "-Ofast host" tests (the .NET test program, the Java, Python,
 * SQLite and R suites; PostgreSQL's needs a module of its own kind).
 * Built and linked with -Ofast, GCC's start-up code for it (crtfastmath)
 * sets FTZ and DAZ when it is loaded; set_ftz does it in any case, for a
 * host that restores the mode after loading a library (newer JVMs do).
 * x86 only: the probe reads MXCSR. On 32-bit x86 build it with -msse2
 * -mfpmath=sse, so that halve shows the SSE mode.
 *
 *   mxcsr()      the calling thread's MXCSR
 *   set_ftz()    sets FTZ (bit 15) and DAZ (bit 6) on the calling thread
 *   clear_ftz()  clears them again
 *   halve(x)     x * 0.5f: 0 for halve(1e-38f) once the thread flushes
 *
 * The Java_zarn_Probe_* functions are the first three as native methods of
 * zarn.Probe (java/src/test), declared without jni.h: a JNIEnv pointer and
 * the class come first, jint is int, jfloat is float. mxcsr_at and
 * halve_bits are the probes for R's .C, which passes pointers.
 */
#include <string.h>
#include <xmmintrin.h>

#if defined(_WIN32)
#  define FAST_MATH_EXPORT __declspec(dllexport)
#else
#  define FAST_MATH_EXPORT __attribute__((visibility("default")))
#endif

FAST_MATH_EXPORT unsigned mxcsr(void) { return _mm_getcsr(); }
FAST_MATH_EXPORT void set_ftz(void) { _mm_setcsr(_mm_getcsr() | 0x8040u); }
FAST_MATH_EXPORT void clear_ftz(void) { _mm_setcsr(_mm_getcsr() & ~0x8040u); }
FAST_MATH_EXPORT float halve(float x) { return x * 0.5f; }

FAST_MATH_EXPORT void mxcsr_at(int *mode) { *mode = (int)mxcsr(); }
/* The bits of (float)*x halved. */
FAST_MATH_EXPORT void halve_bits(const double *x, int *bits) {
    const float h = halve((float)*x);
    memcpy(bits, &h, sizeof h);
}

FAST_MATH_EXPORT int Java_zarn_Probe_mxcsr(void *env, void *cls) {
    (void)env, (void)cls;
    return (int)mxcsr();
}
FAST_MATH_EXPORT void Java_zarn_Probe_setFtz(void *env, void *cls) {
    (void)env, (void)cls;
    set_ftz();
}
FAST_MATH_EXPORT float Java_zarn_Probe_halve(void *env, void *cls, float x) {
    (void)env, (void)cls;
    return halve(x);
}
