/*
 * zarn_test_digest(real[]) -> text: the golden digest of a result array,
 * FNV-1a 64 over the little-endian bytes of its float32 bit patterns, a
 * NULL element (a bar without a value) counted as the library's marker.
 * Loaded by the regression tests from the test run's own folder; not part
 * of the extension.
 */
#include "postgres.h"

#include <string.h>

#include "catalog/pg_type.h"
#include "fmgr.h"
#include "utils/array.h"
#include "utils/builtins.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(zarn_test_digest);
Datum
zarn_test_digest(PG_FUNCTION_ARGS)
{
	ArrayType  *a = PG_GETARG_ARRAYTYPE_P(0);
	Datum	   *elements;
	bool	   *nulls;
	int			n;
	int			i;
	int			k;
	uint64		h = UINT64CONST(0xCBF29CE484222325);
	char		hex[17];

	deconstruct_array(a, FLOAT4OID, 4, true, TYPALIGN_INT, &elements, &nulls, &n);
	for (i = 0; i < n; ++i)
	{
		uint32		bits = 0x7F7FC99E;
		float4		v;

		if (!nulls[i])
		{
			v = DatumGetFloat4(elements[i]);
			memcpy(&bits, &v, sizeof bits);
		}
		for (k = 0; k < 4; ++k)
		{
			h ^= (bits >> (8 * k)) & 0xFF;
			h *= UINT64CONST(0x100000001B3);
		}
	}
	snprintf(hex, sizeof hex, "%016llx", (unsigned long long) h);
	PG_RETURN_TEXT_P(cstring_to_text(hex));
}
