// The contract tests see a stray access only because guarded_array's guard
// pages fault: on each platform, an access just outside the array, or to
// an unreadable one, must kill the process.
#include "support/test_support.h"

namespace zarn::test {
namespace {

float read(const float* p) { return *static_cast<const volatile float*>(p); }

TEST(GuardedArrayDeathTest, AccessOutsideOrUnreadableFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 64 KiB fill whole pages of any usual size: both guards adjoin it.
    const std::size_t n = 16384;
    guarded_array a(n);
    a.data()[0] = 1.0f;
    a.data()[n - 1] = 2.0f;
    EXPECT_EQ(read(a.data()) + read(a.data() + n - 1), 3.0f);
    EXPECT_DEATH(read(a.data() + n), "");
    EXPECT_DEATH(read(a.data() - 1), "");

    guarded_array small(5);
    EXPECT_DEATH(read(small.data() + 5), "");

    guarded_array unreadable(5, /*readable=*/false);
    EXPECT_DEATH(read(unreadable.data()), "");
}

}  // namespace
}  // namespace zarn::test
