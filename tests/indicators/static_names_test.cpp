// A program linked with the static archives (libzarn.a, and the engine's
// libzarn_engine.a that zarn.hpp calls) that defines, as its own, every
// function they define inside (user_names.c, made from the internal
// archives' symbols; each aborts) and a zarn::series::fill_empty that
// writes -1: it links (no "multiple definition"), and its calls get the
// library's bits, the markers on the bars without a value and the golden
// digests, as none of its functions replaces one of the library's.
#include <zarn.h>
#include <zarn.hpp>

#include <cstddef>

#include "support/test_support.h"

namespace zarn::series {
void fill_empty(float* y, std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) y[j] = -1.0f;
}
}  // namespace zarn::series

namespace zarn::test {
namespace {

TEST(StaticArchive, AProgramsOwnFunctionsOfTheLibrarysNamesReplaceNone) {
    const std::vector<float> squares = {0, 1, 4, 9, 16, 25};
    auto vel = poisoned(6), acc = poisoned(6);
    Zarn_Avg_Vel(squares.data(), 1, 1, 6, vel.data());
    Zarn_Avg_Acc(squares.data(), 1, 1, 6, acc.data());
    EXPECT_TRUE(same_series({Empty_Value, 1, 600, 1000, 1400, 1800}, vel));
    EXPECT_TRUE(same_series({Empty_Value, Empty_Value, Empty_Value, 200, 200, 200}, acc));
    // A look-back longer than the series: every bar is the marker.
    Zarn_Avg_Vel(squares.data(), 14, 3, 6, vel.data());
    EXPECT_TRUE(same_series(std::vector<float>(6, Empty_Value), vel));

    const auto closes = sp500_closes();
    if (!closes) GTEST_SKIP() << "no reference data at " ZARN_TEST_DATA_DIR;
    const auto n = closes->size();
    for (const auto& g : sp500_goldens) {
        vel = poisoned(n);
        acc = poisoned(n);
        Zarn_Avg_Vel(closes->data(), g.length, g.smooth, static_cast<int>(n), vel.data());
        Zarn_Avg_Acc(closes->data(), g.length, g.smooth, static_cast<int>(n), acc.data());
        EXPECT_EQ(digest(vel.data(), n), g.vel) << "velocity, Length " << g.length << ", Smooth " << g.smooth;
        EXPECT_EQ(digest(acc.data(), n), g.acc) << "acceleration, Length " << g.length << ", Smooth " << g.smooth;
        if (g.length < 1 || g.length > zarn::max_length || g.smooth < 1) continue;  // outside zarn.hpp's range
        vel = zarn::avg_vel(*closes, g.length, g.smooth, zarn::gaps::propagate);
        acc = zarn::avg_acc(*closes, g.length, g.smooth, zarn::gaps::propagate);
        EXPECT_EQ(digest(vel.data(), n), g.vel) << "zarn.hpp velocity, Length " << g.length;
        EXPECT_EQ(digest(acc.data(), n), g.acc) << "zarn.hpp acceleration, Length " << g.length;
    }
}

}  // namespace
}  // namespace zarn::test
