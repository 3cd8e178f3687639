// Worked examples with known results, compared bit for bit.
#include <zarn.h>

#include <algorithm>
#include <vector>

#include "golden_cases.h"
#include "indicators/pipelines.h"
#include "dispatch/dispatch.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

// The pipelines' smoothing over y[len, n), y[len] the seed.
void smooth_unscaled(std::vector<float>& y, std::size_t len, int smooth) {
    auto s = series::unscaled_smoothing(series::smoothing_alpha(smooth));
    // A series of len elements or fewer has no seed at y[len], so it is left as it is.
    if (len < y.size()) series::smooth(s, y.data(), len, y.size());
}

// Ops slope, smoothed_velocity, vel and acc on kernel k; the exports use the
// selected kernel.
std::vector<float> run(const golden_case& c, series::kernel k, bool exported) {
    const auto n = c.input.size();
    const auto len = static_cast<std::size_t>(c.length);
    // Starts out poisoned, so that an element a stage fails to write shows up in the comparison.
    std::vector<float> out = poisoned(n);
    switch (c.op) {
    case golden_op::slope:
    case golden_op::smoothed_velocity:
        // The prefix is cut to n: with 3 bars and length 5 only 3 markers fit.
        series::fill_empty(out.data(), 0, std::min(len, n));
        if (n > len) series::avg_slope_pass(k, c.input.data(), out.data(), len, n, c.length,
                                              series::arrays::apart);
        if (c.op == golden_op::smoothed_velocity) smooth_unscaled(out, len, c.smooth);
        break;
    case golden_op::smoothing:
        // Smoothing works in place, so it gets a copy of the input; elements below len keep their
        // input values, which is why such rows expect their leading NaN back.
        out = c.input;
        smooth_unscaled(out, len, c.smooth);
        break;
    case golden_op::vel:
        // The exports take no kernel argument, so k has no effect on this branch.
        if (exported)
            Zarn_Avg_Vel(c.input.data(), c.length, c.smooth, static_cast<int>(n), out.data());
        else
            indicators::avg_vel(c.input.data(), c.length, c.smooth, static_cast<int>(n),
                                out.data(), k);
        break;
    case golden_op::acc:
        if (exported) {
            Zarn_Avg_Acc(c.input.data(), c.length, c.smooth, static_cast<int>(n), out.data());
        } else {
            std::vector<float> scratch = poisoned(n, poison_b);
            indicators::avg_acc(c.input.data(), c.length, c.smooth, static_cast<int>(n),
                                out.data(), scratch.data(), k);
        }
        break;
    }
    return out;
}

class GoldenCase : public ::testing::TestWithParam<golden_case> {};

TEST_P(GoldenCase, MatchesBitForBit) {
    const golden_case& c = GetParam();
    // The exported flag matters only to the vel and acc ops. Slope rows run here on the selected
    // kernel, and smoothing rows do not use the kernel at all.
    EXPECT_TRUE(same_series(c.expected, run(c, series::selected_kernel(), true))) << c.reason;
    for (series::kernel k : series::available_kernels())
        EXPECT_TRUE(same_series(c.expected, run(c, k, false)))
            << c.reason << ", kernel " << series::kernel_name(k);
}

// GoogleTest accepts only letters, digits and underscores in these names, so a row is named by its
// index, such as row0, and the readable reason goes into the failure message.
INSTANTIATE_TEST_SUITE_P(Table, GoldenCase, ::testing::ValuesIn(golden_cases()),
                         [](const auto& row) { return "row" + std::to_string(row.index); });

TEST(EmptyValue, IsTheFixedBitPatternNotFltMax) {
    EXPECT_EQ(bits_of(Empty_Value), 0x7F7FC99Eu);
    EXPECT_EQ(bits_of(Empty_Value), Empty_Value_Bits);
    // FLT_MAX has the bits 0x7F7FFFFF, so the marker is a slightly smaller finite number and
    // ordinary comparisons work on it.
    EXPECT_NE(Empty_Value, std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace zarn::test
