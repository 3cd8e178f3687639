/* The unit suite's reference data for the C host test, behind a C
 * interface: the golden cases of both functions, the S&P closes, the digest
 * and the poisoning and bit comparison of tests/support/bits.h. */
#ifndef ZARN_HOST_REFERENCE_H
#define ZARN_HOST_REFERENCE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct zarn_ref_row {
    const char *reason;
    int acceleration; /* 0: Zarn_Avg_Vel, 1: Zarn_Avg_Acc */
    const float *input;
    const float *expected;
    int count, length, smooth;
};

/* The i-th golden case of the two exported functions; 0 past the last. */
int zarn_ref_case(int i, struct zarn_ref_row *out);

/* The S&P closes, or null when the data folder is absent. */
const float *zarn_ref_sp500(int *count);
const char *zarn_ref_data_dir(void);

uint64_t zarn_ref_digest(const float *v, int n);

/* n floats (at least one) holding the suite's poison, from malloc. */
float *zarn_ref_poisoned(int n);

/* Same bits element for element, or both NaN. */
int zarn_ref_same(const float *expected, const float *actual, int n);

#ifdef __cplusplus
}
#endif

#endif
