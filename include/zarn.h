/*
 * zarn.h - average velocity and average acceleration of a price series.
 *
 * Zarn computes two indicators over a series of IEEE 754 binary32 values,
 * one per bar, oldest bar first. Both functions take the same arguments:
 *
 *   Input   Count values, element 0 the oldest bar (read only)
 *   Length  look-back length of the mean slope, normally >= 1
 *   Smooth  length of the exponential smoothing; its factor is
 *           Alpha = 2 / (Smooth + 1)
 *   Count   number of elements in Input and in Output
 *   Output  Count values, index for index aligned with Input (written)
 *
 * Bars whose look-back is not complete get Empty_Value (bit pattern
 * 0x7F7FC99E, 3.4e38 rounded to float). It is not FLT_MAX: test for it by
 * its bits or by == Empty_Value. An input element that happens to hold
 * Empty_Value is an ordinary number to the functions.
 *
 * Results are bit-for-bit the same on every platform, CPU and build: every
 * operation is binary32, rounded to nearest, in a fixed order, and every
 * NaN written is the quiet NaN 0x7FC00000. Input NaNs count as numbers, as
 * before (a bar whose look-back holds one gets NaN); only their sign and
 * payload are not kept. This holds in the default floating-point
 * environment: round to nearest, gradual underflow (no flush-to-zero or
 * denormals-are-zero, which a program linked with -ffast-math sets at
 * start: GCC's -mno-daz-ftz keeps it out). Under another rounding or
 * flush mode the results are those of the same arithmetic in that mode;
 * the functions never change the mode. Compiler flags cannot change the
 * bits (the sources are compiled with IEEE semantics whatever the flags);
 * the floating-point environment of the calling thread can. A host that
 * cannot vouch for it sets the defined mode around its calls with the
 * helpers of zarn_fenv.h; the engine (zarn_engine.h), zarn.hpp and every
 * binding already do.
 *
 * The functions keep no state, allocate nothing but the acceleration's
 * scratch array, read no settings and do no I/O. They may be called from
 * any number of threads at once, provided no two concurrent calls share
 * an Output array. There is no error channel; arguments are not checked
 * beyond what keeps the call memory-safe:
 *   - Count <= 0: nothing is read or written (null pointers are fine).
 *   - Length < 0 or Length >= 2^30: every Output element is Empty_Value and
 *     Input is not read.
 *   - Length == 0: the mean slope is 0/0, so values are NaN (see below).
 *   - Smooth may be any value; Smooth == -1 makes Alpha infinite and the
 *     smoothed values NaN or infinite.
 * Input and Output must each hold at least Count elements.
 */
#ifndef ZARN_H
#define ZARN_H

/* The library's version: the one place it is written. The build, the
 * packages and every binding read it from here. */
#define ZARN_VERSION_MAJOR 0
#define ZARN_VERSION_MINOR 2
#define ZARN_VERSION_PATCH 0
#define ZARN_VERSION_STRING "0.2.0"

/* The limits every checked interface (the engine, zarn.hpp and the
 * bindings) holds arguments to. The C functions take any value: a Length
 * outside 0 ... ZARN_MAX_LENGTH marks every bar. */
#define ZARN_MAX_LENGTH 1073741823 /* 2^30 - 1: 2 Length + 1 fits 32 bits */
#define ZARN_MAX_SMOOTH 2147483647 /* 2^31 - 1 */
#define ZARN_MAX_COUNT 2147483647  /* Count is a signed 32-bit int */

/* ZARN_STATIC: the program links the static library (CMake's
 * zarn::zarn_static defines it). */
#if defined(_WIN32)
#  if defined(ZARN_BUILDING_LIBRARY) || defined(ZARN_STATIC)
     /* The DLL's exports come from its .def file: undecorated, fixed ordinals. */
#    define ZARN_API
#  else
#    define ZARN_API __declspec(dllimport)
#  endif
#elif defined(ZARN_BUILDING_LIBRARY) && defined(__GNUC__)
#  define ZARN_API __attribute__((visibility("default")))
#else
#  define ZARN_API
#endif

#if defined(_WIN32) && !defined(_WIN64)
#  define ZARN_CALL __cdecl
#else
#  define ZARN_CALL
#endif

#ifdef __cplusplus
#  if __cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L)
#    define ZARN_CONSTANT constexpr
#  else
#    define ZARN_CONSTANT static const
#  endif
/* Bit pattern of the empty marker. */
ZARN_CONSTANT unsigned Empty_Value_Bits = 0x7F7FC99EU;
/* The empty marker: 3.4e38 rounded to binary32 (3.3999999521443642e38). */
ZARN_CONSTANT float Empty_Value = 3.4e38f;
#  undef ZARN_CONSTANT
extern "C" {
#else
#define Empty_Value_Bits 0x7F7FC99EU
#define Empty_Value 3.4e38f
#endif

/*
 * Average velocity: for each bar, the mean of the slopes
 * (Input[j] - Input[j-k]) / k over k = 1 ... Length, smoothed by an
 * exponential moving average of length Smooth and scaled by 200 / Length.
 *
 *   Output[0 ... Length-1]      Empty_Value
 *   Output[Length]              the mean slope itself, neither smoothed nor
 *                               scaled (the seed of the smoothing)
 *   Output[Length+1 ... Count-1] smoothed mean slope * 100 / Length * 2
 *
 * Input and Output must not overlap. With Length == 0 every element is NaN.
 */
ZARN_API void ZARN_CALL Zarn_Avg_Vel(const float *Input, int Length, int Smooth,
                                     int Count, float *Output);

/*
 * Average acceleration: the mean slope, over the same Length, of the
 * smoothed (unscaled) velocity, multiplied by 100.
 *
 *   Output[0 ... 2*Length]        Empty_Value
 *   Output[2*Length+1 ... Count-1] 100 * mean slope of the smoothed velocity
 *
 * Output may be the same array as Input (other overlaps are not allowed).
 * With Length == 0, Output[0] is Empty_Value and the rest NaN. If its
 * scratch array cannot be allocated, the call still writes the complete,
 * exact result.
 */
ZARN_API void ZARN_CALL Zarn_Avg_Acc(const float *Input, int Length, int Smooth,
                                     int Count, float *Output);

#ifdef __cplusplus
}
#endif

#endif /* ZARN_H */
