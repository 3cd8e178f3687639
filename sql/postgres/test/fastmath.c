/*
 * A module compiled and linked with -Ofast, as a server's other extensions
 * may be: loading it runs the compiler's start-up code, which sets
 * flush-to-zero and denormals-are-zero for the backend. Loaded by the
 * regression test fastmath.sql from the test run's own folder; not part of
 * the extension.
 *   zarn_test_mxcsr() -> integer: the MXCSR, NULL where there is none (not x86)
 *   zarn_test_set_ftz(): sets FTZ and DAZ in case the start-up code did not
 *   zarn_test_halve(real) -> real: x * 0.5 in binary32, in the backend's mode
 */
#include "postgres.h"

#include "fmgr.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define HAVE_MXCSR 1
#endif

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(zarn_test_mxcsr);
Datum
zarn_test_mxcsr(PG_FUNCTION_ARGS)
{
#ifdef HAVE_MXCSR
	PG_RETURN_INT32((int32) _mm_getcsr());
#else
	PG_RETURN_NULL();
#endif
}

PG_FUNCTION_INFO_V1(zarn_test_set_ftz);
Datum
zarn_test_set_ftz(PG_FUNCTION_ARGS)
{
#ifdef HAVE_MXCSR
	_mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
	PG_RETURN_VOID();
}

PG_FUNCTION_INFO_V1(zarn_test_halve);
Datum
zarn_test_halve(PG_FUNCTION_ARGS)
{
	volatile float x = PG_GETARG_FLOAT4(0);

	PG_RETURN_FLOAT4(x * 0.5f);
}
