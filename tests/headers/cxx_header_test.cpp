// zarn.hpp: the batch overloads, the marker helpers, and the two streams
// against the batch functions on every bar.
#include <zarn.hpp>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace zarn::test {
namespace {

std::string grid_point(const char* what, int length, int smooth) {
    return std::string(what) + " Length " + std::to_string(length) + " Smooth " +
           std::to_string(smooth);
}

// Streams x through both classes and compares every bar with the batch call
// over the whole series.
void expect_streams_match_batch(const std::vector<float>& x, int length, int smooth) {
    const std::vector<float> vel = avg_vel(x, length, smooth);
    const std::vector<float> acc = avg_acc(x, length, smooth);
    vel_stream vs(length, smooth);
    // The streams see one value per call and return one value for that same bar, warm-up bars
    // included, so both results have the length of x and line up by index.
    acc_stream as(length, smooth);
    std::vector<float> vel_streamed, acc_streamed;
    for (float v : x) {
        vel_streamed.push_back(vs.update(v));
        acc_streamed.push_back(as.update(v));
    }
    EXPECT_TRUE(same_series(vel, vel_streamed)) << grid_point("velocity", length, smooth);
    EXPECT_TRUE(same_series(acc, acc_streamed)) << grid_point("acceleration", length, smooth);
}

TEST(CxxStream, EveryBarOfTheSp500MatchesBatch) {
    const auto closes = sp500_closes();
    if (!closes) GTEST_SKIP() << "sp500-2000.csv not found in " ZARN_TEST_DATA_DIR;
    for (int length : {1, 2, 3, 5, 10, 21, 50, 200})
        for (int smooth : {1, 2, 3, 9, 30}) expect_streams_match_batch(*closes, length, smooth);
}

// What real prices do not have: a marker and infinities as inputs (the
// smoothing turns non-finite from there on), signed zeros, subnormals, and
// series shorter than the look-back.
TEST(CxxStream, SpecialValuesAndShortSeriesMatchBatch) {
    const std::vector<float> specials = {1.0f,    -0.0f,  0.0f,     FLT_TRUE_MIN, 2.5f,
                                         1e30f,   -1e30f, 7.0f,     Empty_Value,  3.0f,
                                         inf_value, 4.0f, -inf_value, 5.0f,       6.0f};
    for (int length : {1, 2, 3, 4, 7, 20})
        for (int smooth : {1, 3}) expect_streams_match_batch(specials, length, smooth);
}

TEST(CxxStream, ResetStartsAFreshSeries) {
    const std::vector<float> x = {3.0f, 1.0f, 4.0f, 1.0f, 5.0f, 9.0f, 2.0f, 6.0f};
    vel_stream vs(2, 3);
    acc_stream as(2, 3);
    // Four bars leave the two streams in different states. With Length 2 the velocity has its seed
    // at bar 2 and is already smoothing, while the acceleration, due at bar 5, is still warming
    // up. The reset has to clear both kinds of state.
    for (float v : {100.0f, -7.0f, 8.0f, 0.5f}) {
        vs.update(v);
        as.update(v);
    }
    vs.reset();
    as.reset();
    std::vector<float> vel_streamed, acc_streamed;
    for (float v : x) {
        vel_streamed.push_back(vs.update(v));
        acc_streamed.push_back(as.update(v));
    }
    EXPECT_TRUE(same_series(avg_vel(x, 2, 3), vel_streamed));
    EXPECT_TRUE(same_series(avg_acc(x, 2, 3), acc_streamed));
}

TEST(CxxStream, RejectsLengthsWithoutAnyValue) {
    for (int length : {0, -1, INT_MIN, max_length + 1, INT_MAX}) {
        EXPECT_THROW(vel_stream(length, 3), std::invalid_argument) << length;
        EXPECT_THROW(acc_stream(length, 3), std::invalid_argument) << length;
    }
}

// The header holds every call to the limits of the other bindings: a
// Length of at least 1 and a Smooth of at least 1 (the C functions take
// any value and give NaN or markers for these).
TEST(CxxLimits, BatchAndStreamsRefuseWhatTheOtherBindingsRefuse) {
    const std::vector<float> x = {1, 2, 3, 4, 5};
    for (const auto& [length, smooth] : {std::pair{0, 3}, std::pair{-1, 3}, std::pair{2, 0}, std::pair{2, -1}}) {
        EXPECT_THROW(avg_vel(x, length, smooth), std::invalid_argument) << length << " " << smooth;
        EXPECT_THROW(avg_acc(x, length, smooth, gaps::skip), std::invalid_argument);
        EXPECT_THROW(vel_stream(length, smooth), std::invalid_argument);
    }
}

TEST(CxxStream, PreviewSaveLoadAndCopies) {
    std::vector<float> x(400);
    random_walk(x.data(), x.size(), 17);
    const auto acc = avg_acc(x, 7, 3);
    acc_stream s(7, 3);
    for (std::size_t j = 0; j < 200; ++j) {
        EXPECT_EQ(bits_of(s.preview(x[j])), bits_of(acc[j])) << j;
        EXPECT_EQ(bits_of(s.update(x[j])), bits_of(acc[j])) << j;
    }
    acc_stream copy = s;
    acc_stream loaded = acc_stream::load(s.save());
    std::vector<float> rest(200), from_copy(200), from_loaded(200);
    s.update(x.data() + 200, 200, rest.data());
    copy.update(x.data() + 200, 200, from_copy.data());
    loaded.update(x.data() + 200, 200, from_loaded.data());
    const std::vector<float> want(acc.begin() + 200, acc.end());
    EXPECT_TRUE(same_series(want, rest));
    EXPECT_TRUE(same_series(want, from_copy));
    EXPECT_TRUE(same_series(want, from_loaded));
    EXPECT_EQ(s.count(), 400u);
    EXPECT_TRUE(s.ready());
    EXPECT_THROW(vel_stream::load(s.save()), state_error);  // an acceleration's state
    const std::vector<unsigned char> junk(40, 7);
    EXPECT_THROW(acc_stream::load(junk), state_error);
}

TEST(CxxBatch, SpanAndVectorOverloadsGiveTheCBits) {
    // Six bars are the shortest series with an acceleration at Length 2: its first bar is 2 x 2 +
    // 1 = 5, the last one here.
    const std::vector<float> x = {0, 1, 4, 9, 16, 25};
    std::vector<float> c_vel(x.size()), c_acc(x.size());
    Zarn_Avg_Vel(x.data(), 2, 3, 6, c_vel.data());
    Zarn_Avg_Acc(x.data(), 2, 3, 6, c_acc.data());

    EXPECT_TRUE(same_series(c_vel, avg_vel(x, 2, 3)));
    EXPECT_TRUE(same_series(c_acc, avg_acc(x, 2, 3)));
    std::vector<float> out = poisoned(x.size());
    // This overload writes into the caller's array instead of returning a new one; the poison
    // shows any bar it leaves out.
    avg_vel(x, 2, 3, out);
    EXPECT_TRUE(same_series(c_vel, out));
    out = x;
    avg_acc(out, 2, 3, out);  // in place is allowed for the acceleration
    EXPECT_TRUE(same_series(c_acc, out));
    EXPECT_TRUE(avg_vel(std::span<const float>(), 2, 3).empty());
}

TEST(CxxBatch, RejectsSpansThatBreakTheCallingContract) {
    // The output is one element shorter than the input, which would make the batch call write past
    // its end.
    std::vector<float> x(8, 1.0f), short_out(7);
    EXPECT_THROW(avg_vel(x, 2, 3, short_out), std::invalid_argument);
    EXPECT_THROW(avg_acc(x, 2, 3, short_out), std::invalid_argument);
    const std::span<float> all(x);
    // The two spans share x[2] to x[5], a partial overlap. Velocity refuses this and also the
    // exact same array; acceleration refuses only the shifted overlap, since it may run fully in
    // place.
    EXPECT_THROW(avg_vel(all.first(6), 2, 3, all.last(6)), std::invalid_argument);
    EXPECT_THROW(avg_vel(all, 2, 3, all), std::invalid_argument);
    EXPECT_THROW(avg_acc(all.first(6), 2, 3, all.last(6)), std::invalid_argument);
    std::vector<float> out(6);
    // The same input with an output of its own and of equal size passes, so the throws above come
    // from the overlap.
    EXPECT_NO_THROW(avg_vel(all.first(6), 2, 3, out));
}

TEST(CxxMarker, FirstIndexHelpersAgreeWithTheBatchOutput) {
    const std::vector<float> x = {5, 3, 8, 1, 9, 2, 7, 4, 6, 0, 5, 5};
    for (int length : {0, 1, 2, 3, 5, 11, 12, -1}) {
        // The helpers describe the C functions, which take any Length.
        std::vector<float> vel(x.size()), acc(x.size());
        Zarn_Avg_Vel(x.data(), length, 3, static_cast<int>(x.size()), vel.data());
        Zarn_Avg_Acc(x.data(), length, 3, static_cast<int>(x.size()), acc.data());
        for (std::size_t j = 0; j < x.size(); ++j) {
            EXPECT_EQ(is_empty(vel[j]), j < first_vel_index(length)) << length << " bar " << j;
            EXPECT_EQ(is_empty(acc[j]), j < first_acc_index(length)) << length << " bar " << j;
        }
        // The seed is the plain mean slope: it equals the Smooth-1 velocity's
        // seed whatever Smooth is, while later bars differ with Smooth.
        const std::size_t seed = first_vel_index(length);
        if (length > 0 && seed < x.size()) {
            EXPECT_EQ(bits_of(vel[seed]), bits_of(avg_vel(x, length, 1)[seed]));
            EXPECT_EQ(first_scaled_vel_index(length), seed + 1);
        }
    }
    EXPECT_EQ(first_vel_index(max_length + 1), no_index);
    EXPECT_EQ(first_acc_index(max_length), 2 * static_cast<std::size_t>(max_length) + 1);
}

TEST(CxxMarker, MarkerTestIsBitwiseAndOnlyMarkersBecomeNan) {
    EXPECT_TRUE(is_empty(Empty_Value));
    EXPECT_FALSE(is_empty(FLT_MAX));
    // One float step below the marker is already an ordinary value, so the test may not use a
    // tolerance.
    EXPECT_FALSE(is_empty(std::nextafter(Empty_Value, 0.0f)));
    EXPECT_FALSE(is_empty(nan_value));

    std::vector<float> v = {Empty_Value, 1.5f, FLT_MAX, -0.0f, inf_value, Empty_Value};
    empty_to_nan(v);
    EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[5]));
    // Bits are compared because == would accept 0.0 for -0.0. The values next to the two markers,
    // FLT_MAX and infinity among them, must pass through unchanged.
    EXPECT_EQ(bits_of(v[1]), bits_of(1.5f));
    EXPECT_EQ(bits_of(v[2]), bits_of(FLT_MAX));
    EXPECT_EQ(bits_of(v[3]), bits_of(-0.0f));
    EXPECT_EQ(bits_of(v[4]), bits_of(inf_value));
}

}  // namespace
}  // namespace zarn::test
