// The acceleration when its scratch array really cannot be allocated, through
// the export. Only AddressSanitizer's allocator can be made to refuse a size
// (ctest runs this with max_allocation_size_mb=1 and
// allocator_may_return_null=1 added to ASAN_OPTIONS); elsewhere it skips.
// The test's own arrays are mapped pages, which the limit does not reach.
#include <zarn.h>

#include <algorithm>
#include <cstdlib>

#include "indicators/pipelines.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

constexpr std::size_t count = 1u << 19;  // 2 MiB of floats, over the 1 MiB limit

bool scratch_allocation_fails() {
    void* p = std::malloc(count * sizeof(float));
    std::free(p);
    return p == nullptr;
}

::testing::AssertionResult same_bits(const float* expected, const float* actual) {
    if (const auto j = first_difference(expected, count, actual, count))
        return ::testing::AssertionFailure() << describe_difference(*j, expected[*j], actual[*j]);
    return ::testing::AssertionSuccess();
}

TEST(AccelerationAllocationFailure, ExportWritesTheCompleteExactResult) {
    if (!scratch_allocation_fails())
        GTEST_SKIP() << "allocations of " << count * sizeof(float)
                     << " bytes succeed here; the failure needs the asan preset";

    guarded_array in(count), expected(count), scratch(count), out(count);
    random_walk(in.data(), count, 9, 800.0f);  // no vector: allocations of count floats fail

    for (const auto& [length, smooth] : {std::pair{14, 3}, std::pair{1, 1}, std::pair{100, 9}}) {
        const int n = static_cast<int>(count);
        indicators::avg_acc(in.data(), length, smooth, n, expected.data(), scratch.data(),
                            series::kernel::scalar);

        std::fill_n(out.data(), count, from_bits(poison_a));
        Zarn_Avg_Acc(in.data(), length, smooth, n, out.data());
        EXPECT_TRUE(same_bits(expected.data(), out.data())) << "separate, L=" << length;

        std::copy_n(in.data(), count, out.data());
        Zarn_Avg_Acc(out.data(), length, smooth, n, out.data());
        EXPECT_TRUE(same_bits(expected.data(), out.data())) << "in place, L=" << length;
    }
}

}  // namespace
}  // namespace zarn::test
