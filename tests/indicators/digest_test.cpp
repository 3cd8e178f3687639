// Golden digests of both indicators on real prices: made once by this
// implementation, they hold every platform and kernel to the same bits.
#include <zarn.h>

#include <cinttypes>
#include <cstdio>

#include "indicators/pipelines.h"
#include "dispatch/dispatch.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

TEST(Sp500Digest, BothIndicatorsMatchTheGoldenBits) {
    const auto closes = sp500_closes();
    if (!closes) GTEST_SKIP() << "no reference data at " ZARN_TEST_DATA_DIR;
    const auto n = closes->size();
    ASSERT_EQ(n, 5105u);  // 2000-01-03 to 2020-04-17
    bool all_match = true;
    std::string table;
    for (const auto& g : sp500_goldens) {
        auto vel = poisoned(n), acc = poisoned(n);
        Zarn_Avg_Vel(closes->data(), g.length, g.smooth, static_cast<int>(n), vel.data());
        Zarn_Avg_Acc(closes->data(), g.length, g.smooth, static_cast<int>(n), acc.data());
        const auto dv = digest(vel.data(), n), da = digest(acc.data(), n);
        char row[128];
        std::snprintf(row, sizeof row, "%d,%d,%016" PRIx64 ",%016" PRIx64 "\n", g.length,
                      g.smooth, dv, da);
        table += row;
        if (dv != g.vel || da != g.acc) {
            all_match = false;
            ADD_FAILURE() << "Length " << g.length << ", Smooth " << g.smooth << " drifted";
        }
        for (series::kernel k : series::available_kernels()) {
            auto scratch = poisoned(n, poison_b);
            indicators::avg_vel(closes->data(), g.length, g.smooth, static_cast<int>(n),
                                vel.data(), k);
            indicators::avg_acc(closes->data(), g.length, g.smooth, static_cast<int>(n),
                                acc.data(), scratch.data(), k);
            EXPECT_EQ(digest(vel.data(), n), g.vel) << series::kernel_name(k) << " velocity, Length "
                                                    << g.length << ", Smooth " << g.smooth;
            EXPECT_EQ(digest(acc.data(), n), g.acc) << series::kernel_name(k)
                                                    << " acceleration, Length " << g.length
                                                    << ", Smooth " << g.smooth;
        }
    }
    // The rows of tests/data/sp500_digests.csv as this build computes them
    // (tests/README.md: when a change of the definition may replace them).
    if (!all_match) std::printf("actual digests:\nlength,smooth,avg_vel,avg_acc\n%s", table.c_str());
}

}  // namespace
}  // namespace zarn::test
