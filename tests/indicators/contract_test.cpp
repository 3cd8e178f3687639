// The calling contract: aliasing, repeatability, out-of-contract arguments
// on exact-size guarded arrays, and the acceleration without its scratch.
#include <zarn.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "indicators/pipelines.h"
#include "support/plain.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

using export_fn = void(ZARN_CALL*)(const float*, int, int, int, float*);
struct named_export {
    const char* name;
    export_fn fn;
};
// Tests that hold for both exports loop over this table; rules that only the acceleration has,
// such as running in place, call it directly.
const named_export functions[] = {{"Zarn_Avg_Vel", &Zarn_Avg_Vel}, {"Zarn_Avg_Acc", &Zarn_Avg_Acc}};

// The poison is what out holds before the call. Passing a different one shows whether old output
// content leaks into the result.
std::vector<float> call(export_fn fn, const std::vector<float>& in, int length, int smooth,
                        std::uint32_t poison = poison_a) {
    auto out = poisoned(in.size(), poison);
    fn(in.data(), length, smooth, static_cast<int>(in.size()), out.data());
    return out;
}

// Shapes around each boundary: look-back, 2 x look-back + 1, tiny series.
struct call_shape {
    int length, smooth, count;
};
// Examples: at Length 5 the acceleration has no value with 10 or 11 bars and its first one with
// 12, since 2 x 5 + 1 = 11. At Length 30, 31 bars give a single velocity, and 61 and 62 bars are
// again the two sides of the acceleration's limit. Length 0 and Smooth 0 or below are valid
// arguments, not errors.
const call_shape shapes[] = {{1, 1, 1},  {1, 1, 2},  {1, 3, 3},   {1, 3, 4},   {2, 3, 5},
                        {2, 3, 6},  {3, 1, 7},  {3, 9, 8},   {5, 2, 10},  {5, 2, 11},
                        {5, 2, 12}, {14, 3, 64}, {0, 3, 9},  {7, 0, 40},  {4, -1, 30},
                        {30, 3, 31}, {30, 3, 61}, {30, 3, 62}, {9, -7, 100}};

TEST(Contract, RepeatedCallsAndPriorOutputGiveIdenticalBits) {
    for (const auto& f : functions)
        for (const auto& s : shapes) {
            const auto in = random_walk(static_cast<std::size_t>(s.count), 7, 100.0f, 1.5f);
            const auto first = call(f.fn, in, s.length, s.smooth, poison_a);
            // A bar left unwritten, or read before it is written, would carry the other poison and
            // differ.
            EXPECT_TRUE(same_series(first, call(f.fn, in, s.length, s.smooth, poison_b)))
                << f.name << " L=" << s.length << " S=" << s.smooth << " C=" << s.count;
            // A third call with the first poison again would differ if something were remembered
            // between calls.
            EXPECT_TRUE(same_series(first, call(f.fn, in, s.length, s.smooth, poison_a)));
        }
}

TEST(Contract, AccelerationInPlaceEqualsSeparateArrays) {
    for (const auto& s : shapes) {
        auto inout = random_walk(static_cast<std::size_t>(s.count), 11, 100.0f, 1.5f);
        // The separate result has to be taken first, because the next call overwrites its own
        // input.
        const auto separate = call(&Zarn_Avg_Acc, inout, s.length, s.smooth);
        Zarn_Avg_Acc(inout.data(), s.length, s.smooth, s.count, inout.data());
        EXPECT_TRUE(same_series(separate, inout))
            << "L=" << s.length << " S=" << s.smooth << " C=" << s.count;
    }
}

// Every element written and nothing outside Input/Output touched: exact-size
// arrays with inaccessible pages on both sides.
TEST(Contract, InContractCallsStayInsideExactArrays) {
    for (const auto& f : functions)
        for (const auto& s : shapes) {
            const auto n = static_cast<std::size_t>(s.count);
            const auto in = random_walk(n, 3, 100.0f, 1.5f);
            // Exactly n floats between inaccessible pages: reading or writing one element too far
            // faults at once instead of passing unnoticed.
            guarded_array gin(n), gout(n);
            std::copy(in.begin(), in.end(), gin.data());
            std::fill_n(gout.data(), n, from_bits(poison_a));
            f.fn(gin.data(), s.length, s.smooth, s.count, gout.data());
            EXPECT_TRUE(same_series(call(f.fn, in, s.length, s.smooth), gout.data(), n))
                << f.name << " L=" << s.length << " C=" << s.count;
        }
}

TEST(OutOfContract, NonPositiveCountTouchesNothing) {
    // Neither readable nor writable, so a single access ends the test with a fault. The null
    // pointers check the same for callers that have no array, and the extreme lengths check that a
    // bad length does not start marking bars when there are none.
    guarded_array no_access(16, /*readable=*/false);
    for (const auto& f : functions)
        for (int count : {0, -1, -16, INT_MIN})
            for (int length : {-1, 0, 1, 3, 1 << 30, INT_MAX, INT_MIN}) {
                f.fn(nullptr, length, 3, count, nullptr);
                f.fn(no_access.data(), length, 3, count, no_access.data());
            }
    SUCCEED();  // reaching here without a fault is the test
}

TEST(OutOfContract, BadLengthMarksEveryBarAndReadsNoInput) {
    for (const auto& f : functions)
        for (int length : {-1, -2, INT_MIN, 1 << 30, (1 << 30) + 1, INT_MAX})
            for (int count : {1, 2, 7, 64, 1025}) {
                const auto n = static_cast<std::size_t>(count);
                // The input cannot be read, so the length has to be rejected before the first
                // load. The output is still written in full: callers get markers, not leftovers.
                guarded_array in(n, /*readable=*/false), out(n);
                std::fill_n(out.data(), n, from_bits(poison_a));
                f.fn(in.data(), length, 3, count, out.data());
                EXPECT_TRUE(same_series(std::vector<float>(n, Empty_Value), out.data(), n))
                    << f.name << " L=" << length << " C=" << count;
            }
}

TEST(OutOfContract, LargestLengthInContractIsAllMarkers) {
    // The look-back is far longer than the 9 bars, so index arithmetic with the length, such as 2
    // x Length + 1, is tried at its largest valid value.
    const int length = indicators::max_length;
    for (const auto& f : functions) {
        guarded_array in(9), out(9);
        std::fill_n(in.data(), 9, 1.0f);
        f.fn(in.data(), length, 3, 9, out.data());
        EXPECT_TRUE(same_series(std::vector<float>(9, Empty_Value), out.data(), 9)) << f.name;
    }
}

// Count <= 2 Length + 1: every bar is the marker, returned without
// computing (the input is not even read); one bar more and the last one has
// the plain algorithm's value.
TEST(AccelerationAllMarkers, ReturnsAfterMarkingAtTwiceLengthPlusOne) {
    for (const int length : {1, 3, 14, 300, 1000, 100000}) {
        // The first acceleration falls on bar 2 x Length + 1, which is one past the end here:
        // Length 3 has 7 bars, 0 to 6, and would need bar 7.
        const int count = 2 * length + 1;
        const auto n = static_cast<std::size_t>(count);
        guarded_array in(n, /*readable=*/false), out(n);
        std::fill_n(out.data(), n, from_bits(poison_a));
        Zarn_Avg_Acc(in.data(), length, 3, count, out.data());
        EXPECT_TRUE(same_series(std::vector<float>(n, Empty_Value), out.data(), n)) << "L=" << length;
        auto scratch = poisoned(n, poison_b);
        // The pipeline has one path with a scratch array and one without. Both must return before
        // they touch the unreadable input.
        for (float* s : {static_cast<float*>(nullptr), scratch.data()}) {
            std::fill_n(out.data(), n, from_bits(poison_a));
            indicators::avg_acc(in.data(), length, 3, count, out.data(), s, series::kernel::scalar);
            EXPECT_TRUE(same_series(std::vector<float>(n, Empty_Value), out.data(), n))
                << "pipeline, L=" << length;
        }
        if (length > 1000) continue;  // the plain algorithm takes Count x Length steps
        // For Length 3, 7 bars give only markers and 8 bars give one value, on bar 7. An early
        // return taken one bar too late would lose that value and fail here.
        for (const std::size_t bars : {n, n + 1}) {
            const auto x = random_walk(bars, 9, 100.0f, 1.5f);
            auto expected = poisoned(bars), v = poisoned(bars);
            plain::acc(x.data(), length, 3, static_cast<int>(bars), expected.data(), v.data());
            EXPECT_TRUE(same_series(expected, call(&Zarn_Avg_Acc, x, length, 3)))
                << "L=" << length << " C=" << bars;
        }
    }
}

// The path taken when the scratch array cannot be allocated: both slope
// passes in place in Output, also when Output is Input.
TEST(AccelerationWithoutScratch, GivesTheExactResult) {
    for (const auto& s : shapes) {
        const auto n = static_cast<std::size_t>(s.count);
        const auto in = random_walk(n, 5, 100.0f, 1.5f);
        // The export's result is the reference: the path without scratch may be slower but must
        // not differ in a single bit.
        const auto expected = call(&Zarn_Avg_Acc, in, s.length, s.smooth);

        guarded_array gin(n), gout(n);
        std::copy(in.begin(), in.end(), gin.data());
        std::fill_n(gout.data(), n, from_bits(poison_a));
        indicators::avg_acc(gin.data(), s.length, s.smooth, s.count, gout.data(), nullptr,
                            series::kernel::scalar);
        EXPECT_TRUE(same_series(expected, gout.data(), n)) << "separate, C=" << s.count;

        // Runs last, because it overwrites gin, which the call with separate arrays above still
        // needed as its input.
        indicators::avg_acc(gin.data(), s.length, s.smooth, s.count, gin.data(), nullptr,
                            series::kernel::scalar);
        EXPECT_TRUE(same_series(expected, gin.data(), n)) << "in place, C=" << s.count;
    }
}

TEST(AccelerationWithoutScratch, UnallocatableSizeGivesNoScratch) {
    // Only checked where size_t has 32 bits. With 64 bits the size can be represented and the
    // allocation might succeed, so no fixed result can be expected.
    if constexpr (sizeof(std::size_t) == 4) {
        EXPECT_EQ(indicators::allocate_scratch(INT_MAX), nullptr);  // 8 GiB overflows size_t
    }
    // A count of zero or less also gives null; a negative one must not turn into a huge size when
    // converted to size_t.
    EXPECT_EQ(indicators::allocate_scratch(0), nullptr);
    EXPECT_EQ(indicators::allocate_scratch(-5), nullptr);
}

}  // namespace
}  // namespace zarn::test
