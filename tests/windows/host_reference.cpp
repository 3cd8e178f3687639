/*
 * Gives C callers plain pointers and ints over the C++ test support. The row and the closes are
 * handed out as pointers to data kept on this side, while the poisoned buffer belongs to the
 * caller, who frees it.
 */
#include "host_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "indicators/golden_cases.h"
#include "support/bits.h"
#include "support/test_support.h"

using namespace zarn::test;

extern "C" {

int zarn_ref_case(int i, zarn_ref_row* out) {
    for (const golden_case& c : golden_cases()) {
        if (c.op != golden_op::vel && c.op != golden_op::acc) continue;
        // Counts down over the vel and acc cases only: with i = 2 two of them are passed and the
        // third is returned.
        if (i-- > 0) continue;
        *out = {c.reason, c.op == golden_op::acc, c.input.data(), c.expected.data(),
                static_cast<int>(c.input.size()), c.length, c.smooth};
        return 1;
    }
    return 0;
}

const float* zarn_ref_sp500(int* count) {
    // Static, so the returned pointer outlives the call.
    static const auto closes = sp500_closes();
    if (!closes) return nullptr;
    *count = static_cast<int>(closes->size());
    return closes->data();
}

const char* zarn_ref_data_dir(void) { return ZARN_TEST_DATA_DIR; }

uint64_t zarn_ref_digest(const float* v, int n) {
    return digest(v, static_cast<std::size_t>(n));
}

float* zarn_ref_poisoned(int n) {
    // One float at least, because malloc(0) may return null.
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 1;
    auto* v = static_cast<float*>(std::malloc(size * sizeof(float)));
    if (v != nullptr) std::fill_n(v, size, from_bits(poison_a));
    return v;
}

int zarn_ref_same(const float* expected, const float* actual, int n) {
    const auto size = static_cast<std::size_t>(n);
    const auto j = first_difference(expected, size, actual, size);
    if (j) std::fprintf(stderr, "%s\n", describe_difference(*j, expected[*j], actual[*j]).c_str());
    return !j;
}

}  // extern "C"
