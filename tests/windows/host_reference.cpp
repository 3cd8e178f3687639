#include "host_reference.h"

#include "indicators/golden_cases.h"
#include "support/test_support.h"

using namespace zarn::test;

extern "C" {

int zarn_ref_case(int i, zarn_ref_row* out) {
    for (const Case& c : golden_cases()) {
        if (c.op != Op::vel && c.op != Op::acc) continue;
        if (i-- > 0) continue;
        *out = {c.reason, c.op == Op::acc, c.input.data(), c.expected.data(),
                static_cast<int>(c.input.size()), c.length, c.smooth};
        return 1;
    }
    return 0;
}

const float* zarn_ref_sp500(int* count) {
    static const auto closes = sp500_closes();
    if (!closes) return nullptr;
    *count = static_cast<int>(closes->size());
    return closes->data();
}

const char* zarn_ref_data_dir(void) { return ZARN_TEST_DATA_DIR; }

uint64_t zarn_ref_digest(const float* v, int n) {
    return digest(v, static_cast<std::size_t>(n));
}

int zarn_ref_same(const float* expected, const float* actual, int n) {
    const auto size = static_cast<std::size_t>(n);
    const auto result = same_series(std::vector<float>(expected, expected + size), actual, size);
    if (!result) std::fprintf(stderr, "%s\n", result.message());
    return static_cast<bool>(result);
}

}  // extern "C"
