// Worked examples with known results, compared bit for bit.
#include <zarn.h>

#include <algorithm>
#include <vector>

#include "indicators/pipelines.h"
#include "series/series.h"
#include "golden_cases.h"
#include "test_support.h"

namespace zarn::test {
namespace {

std::vector<float> run(const Case& c) {
    const auto n = c.input.size();
    const auto len = static_cast<std::size_t>(c.length);
    // Starts from poison, so a bar that the chosen passes leave unwritten shows up as a mismatch.
    std::vector<float> out = poisoned(n);
    switch (c.op) {
    case Op::slope:
    case Op::smoothed_velocity:
        // The slope pass below is asked for bars len to n only, so the bars before len are marked
        // here. The min keeps the fill inside out when the look-back is longer than the series:
        // Length 5 on 3 bars marks 3.
        series::fill_empty(out.data(), 0, std::min(len, n));
        series::avg_slope_pass_scalar(c.input.data(), out.data(), len, n, c.length);
        if (c.op == Op::smoothed_velocity)
            series::ema_smooth(out.data(), len, n, series::smoothing_alpha(c.smooth));
        break;
    case Op::smoothing:
        // The smoothing works in place, so it gets a copy of the row's input; it starts at bar
        // len.
        out = c.input;
        series::ema_smooth(out.data(), len, n, series::smoothing_alpha(c.smooth));
        break;
    case Op::vel:
        Zarn_Avg_Vel(c.input.data(), c.length, c.smooth, static_cast<int>(n), out.data());
        break;
    case Op::acc:
        Zarn_Avg_Acc(c.input.data(), c.length, c.smooth, static_cast<int>(n), out.data());
        break;
    }
    return out;
}

class GoldenCase : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenCase, MatchesBitForBit) {
    const Case& c = GetParam();
    EXPECT_TRUE(same_series(c.expected, run(c))) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(Table, GoldenCase, ::testing::ValuesIn(golden_cases()),
                         [](const auto& row) { return "row" + std::to_string(row.index); });

// The marker is a finite float 13921 steps below FLT_MAX (0x7F7FFFFF), so a test against FLT_MAX
// would not find it.
TEST(EmptyValue, IsTheFixedBitPatternNotFltMax) {
    EXPECT_EQ(bits_of(Empty_Value), 0x7F7FC99Eu);
    EXPECT_EQ(bits_of(Empty_Value), Empty_Value_Bits);
    EXPECT_NE(Empty_Value, std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace zarn::test
