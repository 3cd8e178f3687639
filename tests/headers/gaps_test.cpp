// zarn::gaps in zarn.hpp: every policy, batch and streamed, against the C
// functions called directly on the series as given and with its gaps removed.
#include <zarn.hpp>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace zarn::test {
namespace {

using c_function = decltype(Zarn_Avg_Vel);

// Runs one of the exports on a poisoned output of the same size. It is the reference for the C++
// overloads and never looks at gaps itself.
std::vector<float> c_call(c_function* f, const std::vector<float>& x, int length, int smooth) {
    std::vector<float> out = poisoned(x.size());
    f(x.data(), length, smooth, static_cast<int>(x.size()), out.data());
    return out;
}

// The C result on x without its NaNs, put back on the bars they came from.
std::vector<float> c_call_without_gaps(c_function* f, const std::vector<float>& x, int length,
                                       int smooth) {
    // Example: {5, NaN, 3} is computed as {5, 3} with results r0 and r1, and comes back as {r0,
    // marker, r1}. Look-back and smoothing therefore count only the bars that have a value.
    std::vector<float> kept;
    for (float v : x)
        if (!std::isnan(v)) kept.push_back(v);
    const std::vector<float> result = c_call(f, kept, length, smooth);
    std::vector<float> out;
    std::size_t k = 0;
    // k moves on only at bars that were kept, so it ends exactly at the size of result.
    for (float v : x) out.push_back(std::isnan(v) ? Empty_Value : result[k++]);
    return out;
}

// Works for both stream classes, which share the constructor and update. Under gaps::error a NaN
// in x would end the loop with an exception, so the callers pass only the other two policies.
template <class Stream>
std::vector<float> streamed(const std::vector<float>& x, int length, int smooth, gaps policy) {
    Stream s(length, smooth, policy);
    std::vector<float> out;
    for (float v : x) out.push_back(s.update(v));
    return out;
}

struct gap_case {
    const char* name;
    std::vector<float> x;
};

// The cases place gaps before, inside and after the warm-up, because a NaN acts differently on a
// window being filled than on a running average. Infinities are not gaps and stay in the series,
// while a NaN with its sign bit flipped still counts as one.
std::vector<gap_case> gap_cases() {
    const float n = nan_value;
    std::vector<float> long_series;
    for (int j = 0; j < 300; ++j) long_series.push_back(100.0f + float(j % 17) * 0.25f - float(j % 5));
    std::vector<float> long_with_gaps = long_series;
    for (std::size_t j : {0u, 1u, 2u, 40u, 41u, 150u, 299u}) long_with_gaps[j] = n;
    return {
        {"no gap", {5, 3, 8, 1, 9, 2, 7, 4, 6, 0, 5, 5}},
        {"leading gaps (a ticker listed later)", {n, n, n, 5, 3, 8, 1, 9, 2, 7, 4, 6}},
        {"one gap inside the look-back", {5, 3, 8, 1, n, 9, 2, 7, 4, 6, 0, 5}},
        {"consecutive gaps after the seed", {5, 3, 8, 1, 9, 2, n, n, n, 7, 4, 6, 0}},
        {"trailing gap", {5, 3, 8, 1, 9, 2, 7, 4, n}},
        {"negative NaN and infinities", {5, -n, 3, inf_value, 8, 1, -inf_value, 9, 2}},
        {"only gaps", {n, n, n, n}},
        {"empty", {}},
        {"300 bars with gaps at both ends and inside", long_with_gaps},
        {"300 bars without gap", long_series},
    };
}

// Returns the size of x when there is no NaN, which the test below takes as the sign that
// gaps::error must not throw.
std::size_t first_gap(const std::vector<float>& x) {
    for (std::size_t j = 0; j < x.size(); ++j)
        if (std::isnan(x[j])) return j;
    return x.size();
}

TEST(CxxGaps, EveryPolicyBatchAndStreamedMatchesTheCFunctions) {
    for (const auto& c : gap_cases()) {
        for (const auto& [length, smooth] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{5, 2}}) {
            SCOPED_TRACE(std::string(c.name) + ", Length " + std::to_string(length) + " Smooth " +
                         std::to_string(smooth));
            // Two references: raw hands the NaNs to the C functions, as gaps::propagate must, and
            // kept takes them out first, as gaps::skip must.
            const auto vel_raw = c_call(Zarn_Avg_Vel, c.x, length, smooth);
            const auto acc_raw = c_call(Zarn_Avg_Acc, c.x, length, smooth);
            const auto vel_kept = c_call_without_gaps(Zarn_Avg_Vel, c.x, length, smooth);
            const auto acc_kept = c_call_without_gaps(Zarn_Avg_Acc, c.x, length, smooth);

            EXPECT_TRUE(same_series(vel_kept, avg_vel(c.x, length, smooth, gaps::skip)));
            EXPECT_TRUE(same_series(acc_kept, avg_acc(c.x, length, smooth, gaps::skip)));
            EXPECT_TRUE(same_series(vel_kept, streamed<vel_stream>(c.x, length, smooth, gaps::skip)));
            EXPECT_TRUE(same_series(acc_kept, streamed<acc_stream>(c.x, length, smooth, gaps::skip)));

            EXPECT_TRUE(same_series(vel_raw, avg_vel(c.x, length, smooth, gaps::propagate)));
            EXPECT_TRUE(same_series(acc_raw, avg_acc(c.x, length, smooth, gaps::propagate)));
            EXPECT_TRUE(same_series(vel_raw, streamed<vel_stream>(c.x, length, smooth, gaps::propagate)));
            EXPECT_TRUE(same_series(acc_raw, streamed<acc_stream>(c.x, length, smooth, gaps::propagate)));

            // In place, the acceleration reads each bar before writing it.
            std::vector<float> in_place = c.x;
            avg_acc(in_place.data(), in_place.size(), length, smooth, in_place.data(), gaps::skip);
            EXPECT_TRUE(same_series(acc_kept, in_place));

            const std::size_t gap = first_gap(c.x);
            // Without a gap the policies have to agree, so gaps::error gives the plain result and
            // raw equals kept. The empty series comes here too. The continue matters: the code
            // below expects an exception.
            if (gap == c.x.size()) {
                EXPECT_TRUE(same_series(vel_raw, avg_vel(c.x, length, smooth, gaps::error)));
                EXPECT_TRUE(same_series(acc_raw, avg_acc(c.x, length, smooth, gaps::error)));
                EXPECT_TRUE(same_series(vel_raw, vel_kept));
                continue;
            }
            using batch = std::vector<float> (*)(const std::vector<float>&, int, int, gaps);
            // The casts pick one overload each; a bare avg_vel names several functions and has no
            // single type for the list.
            for (batch f : {static_cast<batch>(avg_vel), static_cast<batch>(avg_acc)}) {
                try {
                    (void)f(c.x, length, smooth, gaps::error);
                    // Reached only if the call returned normally, which would mean the gap went
                    // unnoticed.
                    ADD_FAILURE() << "no gap_error";
                } catch (const gap_error& e) {
                    // The error names the first gap by its index in the full series: in the case
                    // with the negative NaN that is bar 1.
                    EXPECT_EQ(e.bar(), gap);
                    EXPECT_EQ(std::string(e.what()), "zarn: gap (NaN) at bar " + std::to_string(gap));
                }
            }
        }
    }
}

// A stream that refuses a gap is left as it was: going on past it gives
// what skipping it gives.
TEST(CxxGaps, StreamThatRefusesAGapKeepsItsState) {
    const float n = nan_value;
    const std::vector<float> x = {5, 3, 8, 1, n, 9, 2, n, 7, 4, 6, 0, 5};
    const auto vel_kept = c_call_without_gaps(Zarn_Avg_Vel, x, 2, 3);
    const auto acc_kept = c_call_without_gaps(Zarn_Avg_Acc, x, 2, 3);
    vel_stream vs(2, 3, gaps::error);
    acc_stream as(2, 3, gaps::error);
    // The NaNs sit at bars 4 and 7. For Length 2 the velocity is past its seed at both, while the
    // acceleration, which needs six kept values, is still warming up, so the refusal is tried in
    // both phases.
    for (std::size_t j = 0; j < x.size(); ++j) {
        if (std::isnan(x[j])) {
            EXPECT_THROW(vs.update(x[j]), gap_error);
            EXPECT_THROW(as.update(x[j]), gap_error);
            continue;
        }
        // The reference was put back on the original bars, so j indexes x and vel_kept alike even
        // after a refused bar.
        EXPECT_TRUE(same_value(vel_kept[j], vs.update(x[j]))) << "bar " << j;
        EXPECT_TRUE(same_value(acc_kept[j], as.update(x[j]))) << "bar " << j;
    }
    vs.reset();
    try {
        // The stream has already taken many bars, yet 1 and 2 count as bars 0 and 1 after the
        // reset, which makes the NaN bar 2.
        for (float v : {1.0f, 2.0f, n}) vs.update(v);
        ADD_FAILURE() << "no gap_error";
    } catch (const gap_error& e) {
        EXPECT_EQ(e.bar(), 2u);  // counted from the reset
    }
}

}  // namespace
}  // namespace zarn::test
