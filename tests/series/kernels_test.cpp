// Every slope-pass kernel the CPU has against the scalar one, bit for bit:
// seeded random series at the widths where the vector, stack-block and
// pipeline-block loops change over, aliasing, each input that must turn the
// fast quotient off, and the rounding modes other than to nearest.
#include <zarn.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <tuple>

#include "indicators/pipelines.h"
#include "dispatch/kernel_probe.h"
#include "dispatch/dispatch.h"
#include "support/plain.h"
#include "support/test_support.h"

namespace zarn::series {
void PrintTo(kernel k, std::ostream* os) { *os << kernel_name(k); }
}  // namespace zarn::series

namespace zarn::test {
namespace {

using series::kernel;

bool has_fast_quotient(kernel k) {
    for (const auto& row : series::kernel_table())
        if (row.id == k) return row.admits != nullptr;
    return false;
}

// The plain algorithm, each pass whole: the oracle for the kernels and the
// blocked pipelines.
std::vector<float> plain_slope(const std::vector<float>& in, std::size_t begin, std::size_t end,
                               int length) {
    auto y = poisoned(in.size());
    plain::slope(in.data(), y.data(), begin, end, length);
    return y;
}

std::vector<float> plain_vel(const std::vector<float>& in, int length, int smooth) {
    auto y = poisoned(in.size());
    plain::vel(in.data(), length, smooth, static_cast<int>(in.size()), y.data());
    return y;
}

std::vector<float> plain_acc(const std::vector<float>& in, int length, int smooth) {
    auto v = poisoned(in.size()), y = poisoned(in.size());
    plain::acc(in.data(), length, smooth, static_cast<int>(in.size()), y.data(), v.data());
    return y;
}

std::vector<float> slope(kernel k, const std::vector<float>& in, int length) {
    auto y = poisoned(in.size());
    const auto len = static_cast<std::size_t>(length);
    if (in.size() > len) series::avg_slope_pass(k, in.data(), y.data(), len, in.size(), length,
                                                series::arrays::apart);
    return y;
}

std::vector<float> vel(kernel k, const std::vector<float>& in, int length, int smooth) {
    auto y = poisoned(in.size());
    indicators::avg_vel(in.data(), length, smooth, static_cast<int>(in.size()), y.data(), k);
    return y;
}

enum class acc_form { scratch, no_scratch, in_place, in_place_no_scratch };
const acc_form acc_forms[] = {acc_form::scratch, acc_form::no_scratch, acc_form::in_place,
                              acc_form::in_place_no_scratch};
const char* const acc_form_names[] = {"scratch", "no scratch", "in place", "in place, no scratch"};

std::vector<float> acc(kernel k, const std::vector<float>& in, int length, int smooth,
                       acc_form form = acc_form::scratch) {
    const bool in_place = form == acc_form::in_place || form == acc_form::in_place_no_scratch;
    const bool scratch = form == acc_form::scratch || form == acc_form::in_place;
    auto y = in_place ? in : poisoned(in.size());
    std::vector<float> s = poisoned(scratch ? in.size() : 0, poison_b);
    indicators::avg_acc(in_place ? y.data() : in.data(), length, smooth,
                        static_cast<int>(in.size()), y.data(), scratch ? s.data() : nullptr, k);
    return y;
}

class Kernel : public ::testing::TestWithParam<kernel> {
protected:
    void SetUp() override { series::reset_probe(); }
};

std::string kernel_param_name(const ::testing::TestParamInfo<kernel>& p) {
    return series::kernel_name(p.param);
}

// Counts around the look-back and 2 x look-back + 1, and around multiples
// of 4, 8, 16, 32 bars (vectors and groups), 256 (the kernels' stack block)
// and 2048 (the pipelines' block).
std::vector<std::size_t> counts_for(std::size_t len) {
    std::vector<std::size_t> c = {len + 1, len + 2, 2 * len, 2 * len + 1, 2 * len + 2};
    for (std::size_t w : {4u, 8u, 16u, 32u, 256u, 2048u, 4096u})
        for (std::size_t d : {w - 1, w, w + 1}) {
            c.push_back(len + d);
            c.push_back(2 * len + 1 + d);
        }
    return c;
}

TEST_P(Kernel, RandomSeriesGiveTheScalarBits) {
    const kernel k = GetParam();
    // Look-backs around the vector widths and the 384 look-backs whose
    // quotient factors sit on the stack at once.
    const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 14, 17, 33, 100, 383, 384, 385, 769};
    std::uint32_t seed = 1;
    for (int length : lengths)
        for (std::size_t n : counts_for(static_cast<std::size_t>(length))) {
            if (length > 100 && n > 3000) continue;  // the widths are covered by shorter look-backs
            const auto in = random_walk(n, seed++, 500.0f, 4.0f);
            const int smooth = 1 + static_cast<int>(seed % 9);
            SCOPED_TRACE(testing::Message() << "L=" << length << " S=" << smooth << " C=" << n);
            ASSERT_TRUE(same_series(plain_slope(in, static_cast<std::size_t>(length), n, length),
                                    slope(k, in, length)));
            ASSERT_TRUE(same_series(plain_vel(in, length, smooth), vel(k, in, length, smooth)));
            const auto expected_acc = plain_acc(in, length, smooth);
            for (acc_form f : acc_forms)
                ASSERT_TRUE(same_series(expected_acc, acc(k, in, length, smooth, f)))
                    << acc_form_names[static_cast<int>(f)];
        }
}

TEST_P(Kernel, ZerosNegativesAndSteepSeries) {
    const kernel k = GetParam();
    std::mt19937 rng(99);
    for (int trial = 0; trial < 40; ++trial) {
        const int length = 1 + static_cast<int>(rng() % 40);
        const std::size_t n = static_cast<std::size_t>(length) * 2 + 1 + rng() % 300;
        std::vector<float> in(n);
        // Small integers around zero (exact zero differences and +-0 sums),
        // with jumps over many binades.
        for (auto& v : in) {
            const auto r = rng();
            v = static_cast<float>(static_cast<std::int32_t>(r % 7) - 3) *
                std::ldexp(1.0f, static_cast<int>((r >> 8) % 80) - 30);
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        EXPECT_TRUE(same_series(plain_vel(in, length, 3), vel(k, in, length, 3)));
        EXPECT_TRUE(same_series(plain_acc(in, length, 2), acc(k, in, length, 2)));
    }
}

TEST_P(Kernel, AccelerationAcrossScratchWindows) {
    // The acceleration keeps its look-back's velocities at the front of the
    // scratch from one call of the fused pass to the next: last calls
    // shorter than, as long as and longer than the look-back.
    const kernel k = GetParam();
    const std::size_t span = indicators::velocity_call_bars;
    for (int length : {1, 14, 100})
        for (std::size_t tail : {std::size_t{5}, std::size_t{100}, std::size_t{3000}}) {
            const auto len = static_cast<std::size_t>(length);
            const auto in = random_walk(len + 2 * span + tail, 23, 500.0f, 4.0f);
            SCOPED_TRACE(testing::Message() << "L=" << length << " tail=" << tail);
            EXPECT_TRUE(same_series(plain_acc(in, length, 3), acc(k, in, length, 3)));
        }
}

TEST_P(Kernel, LookBacksBeyondTheFastQuotientDivide) {
    // Look-backs past 65535 take the true division, in the same stack chunk
    // as fast ones below it.
    const kernel k = GetParam();
    const int length = 65535 + 300;
    const auto in = random_walk(static_cast<std::size_t>(length) + 37, 5, 500.0f, 4.0f);
    EXPECT_TRUE(same_series(plain_vel(in, length, 4), vel(k, in, length, 4)));
}

TEST_P(Kernel, EveryNaNWrittenIsTheQuietNaN) {
    // NaN + NaN may keep either payload, and x86 makes new NaNs negative:
    // the kernels once gave 0x7FC00001 or 0xFFC00000 at out[2].
    const std::vector<float> in = {from_bits(0x7FC00001u), 1.0f, 1.0f};
    const auto out = vel(GetParam(), in, 1, -1);
    EXPECT_TRUE(same_series({Empty_Value, from_bits(0x7FC00000u), from_bits(0x7FC00000u)}, out));
}

TEST_P(Kernel, ForcedKernelIsTheOneThatRan) {
    const kernel k = GetParam();
    const auto in = random_walk(600, 3, 500.0f, 4.0f);
    vel(k, in, 14, 3);
    acc(k, in, 14, 3, acc_form::no_scratch);
    for (int i = 0; i < series::kernel_count; ++i) {
        const auto other = static_cast<kernel>(i);
        const auto runs = series::probe().passes[static_cast<int>(other)].load();
        if (other == k)
            EXPECT_GE(runs, 3u) << "one velocity pass and two acceleration passes";
        else
            EXPECT_EQ(runs, 0u) << series::kernel_name(other) << " ran instead";
    }
    if (has_fast_quotient(k)) {
        EXPECT_EQ(series::probe().divided_passes.load(), 0u);
        EXPECT_GE(series::probe().fast_passes.load(), 3u);
    }
}

// The smoothing's lanes against the serial chain. Each lane starts from a
// guess and must meet the true chain bit for bit; where it does not (a
// factor that forgets slowly or never, a lane that starts on an infinity or
// a NaN), or where the check is forced to fail, its segment is redone.
enum class chain_series { walk, zigzag, with_nan, with_infinities };

struct chain_case {
    const char* reason;
    int smooth;
    chain_series series;
    bool forced;
};

const chain_case chain_cases[] = {
    {"Smooth -1: Alpha is infinite, no lanes", -1, chain_series::walk, false},
    {"Smooth 0: 1 - Alpha is -1, no lanes", 0, chain_series::walk, false},
    {"Smooth 1: each lane meets at its first bar", 1, chain_series::walk, false},
    {"Smooth 3", 3, chain_series::walk, false},
    {"Smooth 11: the longest warm-up", 11, chain_series::walk, false},
    {"Smooth 12: too slow for lanes", 12, chain_series::walk, false},
    {"Smooth 10^6", 1000000, chain_series::walk, false},
    {"large swings around zero converge slowly", 11, chain_series::zigzag, false},
    {"large swings, Smooth 2", 2, chain_series::zigzag, false},
    {"NaN inputs", 3, chain_series::with_nan, false},
    {"infinite inputs", 3, chain_series::with_infinities, false},
    {"forced fallback, Smooth 1", 1, chain_series::walk, true},
    {"forced fallback, Smooth 3", 3, chain_series::walk, true},
    {"forced fallback, Smooth 11", 11, chain_series::zigzag, true},
    {"forced fallback with NaN inputs", 3, chain_series::with_nan, true},
};

std::vector<float> chain_input(chain_series kind, std::size_t n) {
    auto x = random_walk(n, 17, 500.0f, 4.0f);
    for (std::size_t j = 0; j < n; ++j) {
        if (kind == chain_series::zigzag) x[j] = (j % 2 == 0 ? 1.0f : -1.0f) * 1e6f + x[j] * 1e-3f;
        if (kind == chain_series::with_nan && j % 1500 == 700) x[j] = nan_value;
        if (kind == chain_series::with_infinities && j % 1100 == 300) x[j] = j % 2 == 0 ? inf_value : -inf_value;
    }
    return x;
}

TEST_P(Kernel, SmoothingLanesGiveTheSerialChain) {
    const kernel k = GetParam();
    for (const chain_case& c : chain_cases) {
        SCOPED_TRACE(c.reason);
        series::reset_probe();
        series::probe().chain_fallback.store(c.forced);
        // Whole blocks and a short last one, at two look-backs.
        for (int length : {3, 40}) {
            const auto in = chain_input(c.series, 5000);
            EXPECT_TRUE(same_series(plain_vel(in, length, c.smooth), vel(k, in, length, c.smooth)));
            EXPECT_TRUE(same_series(plain_acc(in, length, c.smooth), acc(k, in, length, c.smooth)));
        }
        if (c.forced && k != kernel::scalar) {
            EXPECT_GT(series::probe().chain_fallbacks.load(), 0u);
        }
        series::probe().chain_fallback.store(false);
    }
}

struct quotient_trip {
    const char* reason;
    float value;
    std::size_t at;  // the pass below reads elements 26 ... 239
    bool fast;
};

void PrintTo(const quotient_trip& t, std::ostream* os) { *os << t.reason; }

const quotient_trip trips[] = {
    {"above 2^126 a difference may overflow", std::ldexp(1.0f, 126) * 1.5f, 100, false},
    {"Empty_Value in the series", Empty_Value, 100, false},
    {"+inf", inf_value, 100, false},
    {"-inf", -inf_value, 100, false},
    {"NaN", nan_value, 100, false},
    {"below 2^-37 a difference may be too small", std::ldexp(1.0f, -38), 100, false},
    {"negative and tiny", -std::ldexp(1.0f, -37) * 0.75f, 100, false},
    {"subnormal", std::ldexp(1.0f, -140), 100, false},
    {"the oldest element read counts", Empty_Value, 26, false},
    {"the newest element read counts", Empty_Value, 239, false},
    {"2^126 itself is admitted", std::ldexp(1.0f, 126), 100, true},
    {"2^-37 itself is admitted", -std::ldexp(1.0f, -37), 100, true},
    {"zero is admitted", -0.0f, 100, true},
    {"an element below the oldest read does not count", Empty_Value, 25, true},
    {"an element above the newest read does not count", Empty_Value, 240, true},
};

class Fallback : public ::testing::TestWithParam<std::tuple<kernel, quotient_trip>> {
protected:
    void SetUp() override { series::reset_probe(); }
};

TEST_P(Fallback, TakesTheDivisionExactlyWhenTheInputsNeedIt) {
    const auto [k, trip] = GetParam();
    const int length = 14;
    const std::size_t begin = 40, end = 240;
    auto in = random_walk(end + 1, 11, 500.0f, 4.0f);
    in[trip.at] = trip.value;
    auto actual = poisoned(in.size());
    series::avg_slope_pass(k, in.data(), actual.data(), begin, end, length, series::arrays::apart);
    EXPECT_TRUE(same_series(plain_slope(in, begin, end, length), actual));
    if (has_fast_quotient(k)) {
        EXPECT_EQ(series::probe().fast_passes.load(), trip.fast ? 1u : 0u);
        EXPECT_EQ(series::probe().divided_passes.load(), trip.fast ? 0u : 1u);
    }
    // And through both pipelines, where the value meets every later pass.
    EXPECT_TRUE(same_series(plain_vel(in, length, 3), vel(k, in, length, 3)));
    EXPECT_TRUE(same_series(plain_acc(in, length, 3), acc(k, in, length, 3)));
}

// Rounding modes are restored even when an assertion returns early.
struct rounding_mode {
    explicit rounding_mode(int mode) { std::fesetround(mode); }
    ~rounding_mode() { std::fesetround(FE_TONEAREST); }
    rounding_mode(const rounding_mode&) = delete;
    rounding_mode& operator=(const rounding_mode&) = delete;
};

TEST_P(Kernel, OtherRoundingModesFollowTheHostByDivision) {
    const kernel k = GetParam();
    const auto in = random_walk(700, 21, 500.0f, 4.0f);
    const auto nearest = plain_vel(in, 14, 3);
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::vector<float> expected_vel, expected_acc, actual_vel, actual_acc;
        series::reset_probe();
        {
            rounding_mode m(mode);
            expected_vel = plain_vel(in, 14, 3);
            expected_acc = plain_acc(in, 14, 3);
            actual_vel = vel(k, in, 14, 3);
            actual_acc = acc(k, in, 14, 3);
        }
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        EXPECT_FALSE(same_series(nearest, expected_vel)) << "the mode did not take effect";
        EXPECT_TRUE(same_series(expected_vel, actual_vel));
        EXPECT_TRUE(same_series(expected_acc, actual_acc));
        if (has_fast_quotient(k)) {
            EXPECT_EQ(series::probe().fast_passes.load(), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Available, Kernel, ::testing::ValuesIn(series::available_kernels()),
                         kernel_param_name);

INSTANTIATE_TEST_SUITE_P(
    Available, Fallback,
    ::testing::Combine(::testing::ValuesIn(series::available_kernels()), ::testing::ValuesIn(trips)),
    [](const auto& p) {
        return std::string(series::kernel_name(std::get<0>(p.param))) + "_row" +
               std::to_string(p.index % std::size(trips));
    });

TEST(KernelSelection, PicksTheLastAvailableKernelAndKeepsIt) {
    const auto ks = series::available_kernels();
    ASSERT_FALSE(ks.empty());
    EXPECT_EQ(ks.front(), kernel::scalar);
    EXPECT_EQ(series::selected_kernel(), ks.back());
    EXPECT_EQ(series::selected_kernel(), series::selected_kernel());
}

}  // namespace
}  // namespace zarn::test
