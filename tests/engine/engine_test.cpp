// The engine's batch calls and streams against the C functions, its
// refusals, one stream shared by two threads, a huge Length, and the
// floating-point mode of the calling thread.
#include <zarn_engine.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/run_together.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

using c_function = void(const float*, int, int, int, float*);
// A kind other than ZARN_VELOCITY falls through to the acceleration, so callers must pass one of
// the two valid kinds; the refusal of a bad kind is tested on the engine only.
c_function* reference(int kind) { return kind == ZARN_VELOCITY ? Zarn_Avg_Vel : Zarn_Avg_Acc; }

std::vector<float> walk(std::size_t n, std::uint32_t seed) {
    std::vector<float> x(n);
    random_walk(x.data(), n, seed);
    return x;
}

// The count is narrowed to int for the C function, so x must have fewer than 2^31 bars. The result
// goes to an array of its own, which leaves x intact for the engine call it is compared with.
std::vector<float> expected(int kind, const std::vector<float>& x, int length, int smooth) {
    std::vector<float> out(x.size());
    reference(kind)(x.data(), length, smooth, static_cast<int>(x.size()), out.data());
    return out;
}

// The kernels this build and CPU run, by the engine's names.
std::vector<std::string> kernels() {
    std::vector<std::string> names;
    // Asking for a kernel is also the test for it: a name that is refused is left out of the list.
    // Each accepted name stays selected until the next call, hence the call with null after the
    // loop, so that the last one tried is not left forced on later tests.
    for (const char* name : {"scalar", "sse2", "avx2", "avx512", "neon", "simd128"})
        if (zarn_set_kernel(name) == ZARN_OK) names.emplace_back(name);
    zarn_set_kernel(nullptr);
    return names;
}

// Each stream is fed in two ways, the first half bar by bar and the rest in one call, so the state
// must carry over from zarn_stream_update to zarn_stream_update_many without a seam. With the 5105
// bars of the random walk the change comes at bar 2552.
TEST(EngineStreams, GiveTheBatchBitsOnEveryKernel) {
    const auto closes = sp500_closes();
    const std::vector<float> x = closes ? *closes : walk(5105, 7);
    for (const std::string& k : kernels()) {
        ASSERT_EQ(zarn_set_kernel(k.c_str()), ZARN_OK);
        for (int kind : {ZARN_VELOCITY, ZARN_ACCELERATION})
            for (int length : {1, 2, 14, 100})
                for (int smooth : {1, 3, 30}) {
                    const auto want = expected(kind, x, length, smooth);
                    zarn_stream* s = nullptr;
                    ASSERT_EQ(zarn_stream_new(kind, length, smooth, ZARN_GAPS_PROPAGATE,
                                              ZARN_SEED_VALUE, Empty_Value, &s),
                              ZARN_OK);
                    std::vector<float> got(x.size()), previews(x.size());
                    const std::size_t half = x.size() / 2;
                    for (std::size_t j = 0; j < half; ++j) {
                        // The preview must come before the update of the same bar: it has to give
                        // the value the update then returns. If it changed the stream's state, the
                        // updates after it would leave the batch's bits and the comparison of got
                        // would fail.
                        ASSERT_EQ(zarn_stream_preview(s, x[j], &previews[j]), ZARN_OK);
                        ASSERT_EQ(zarn_stream_update(s, x[j], &got[j]), ZARN_OK);
                    }
                    ASSERT_EQ(zarn_stream_update_many(s, x.data() + half, x.size() - half,
                                                      got.data() + half),
                              ZARN_OK);
                    EXPECT_TRUE(same_series(want, got)) << k << " kind " << kind << " L " << length << " S " << smooth;
                    // Only the first half was previewed; the rest of previews still holds the
                    // zeros it was created with, so the comparison stops at half.
                    EXPECT_TRUE(same_series({want.begin(), want.begin() + static_cast<long>(half)},
                                            previews.data(), half));
                    zarn_stream_free(s);
                }
    }
    zarn_set_kernel(nullptr);
}

// What gaps=skip means, written out: the series without its gaps, each
// result back on its bar, the gap bars empty.
std::vector<float> skipped(int kind, const std::vector<float>& x, int length, int smooth, float empty) {
    std::vector<float> kept;
    for (float v : x)
        if (!std::isnan(v)) kept.push_back(v);
    // k advances on bars with a value only, which keeps r in step with x. For x = 1, NaN, 2 the
    // kept series is 1, 2 and the output is r[0], empty, r[1].
    auto r = expected(kind, kept, length, smooth);
    std::vector<float> out;
    std::size_t k = 0;
    for (float v : x) {
        if (std::isnan(v)) {
            out.push_back(empty);
            continue;
        }
        const float value = r[k++];
        // The C function marks bars without a result with Empty_Value whatever the caller chose,
        // so those bars are translated to the caller's own empty value here.
        out.push_back(same_value(value, Empty_Value) ? empty : value);
    }
    return out;
}

TEST(EngineBatch, GapPoliciesEmptyValueAndSeed) {
    auto x = walk(3000, 11);
    // The gaps sit where mistakes are likely: the first bar, two in a row, one alone in the middle
    // and the last bar. The one at bar 0 also fixes the index that the error policy must report
    // below.
    for (std::size_t j : {0u, 5u, 6u, 200u, 2999u}) x[j] = nan_value;
    const float fill = nan_value;
    for (int kind : {ZARN_VELOCITY, ZARN_ACCELERATION})
        for (int length : {1, 5, 14}) {
            std::vector<float> out(x.size());
            ASSERT_EQ(zarn_batch(kind, x.data(), x.size(), length, 3, ZARN_GAPS_SKIP,
                                 ZARN_SEED_VALUE, fill, out.data()),
                      ZARN_OK);
            EXPECT_TRUE(same_series(skipped(kind, x, length, 3, fill), out));

            // Propagating means the NaN goes into the arithmetic like any value, so the reference
            // is the C function on x with its gaps left in. The fill is Empty_Value here because
            // that is what the C function writes.
            ASSERT_EQ(zarn_batch(kind, x.data(), x.size(), length, 3, ZARN_GAPS_PROPAGATE,
                                 ZARN_SEED_VALUE, Empty_Value, out.data()),
                      ZARN_OK);
            EXPECT_TRUE(same_series(expected(kind, x, length, 3), out));

            // The output is filled with a known pattern and compared with a fresh copy of it,
            // which shows that a refusal for a gap comes before the first store.
            auto untouched = poisoned(x.size());
            EXPECT_EQ(zarn_batch(kind, x.data(), x.size(), length, 3, ZARN_GAPS_ERROR,
                                 ZARN_SEED_VALUE, fill, untouched.data()),
                      ZARN_E_GAP);
            EXPECT_EQ(zarn_last_error_index(), 0);
            EXPECT_TRUE(same_series(poisoned(x.size()), untouched));
        }
    // The seed choice: bar Length empty, every other bar as before.
    const auto clean = walk(100, 3);
    std::vector<float> seeded(100), blank(100);
    zarn_batch(ZARN_VELOCITY, clean.data(), 100, 4, 3, ZARN_GAPS_SKIP, ZARN_SEED_VALUE, fill, seeded.data());
    zarn_batch(ZARN_VELOCITY, clean.data(), 100, 4, 3, ZARN_GAPS_SKIP, ZARN_SEED_EMPTY, fill, blank.data());
    // With Length 4 the first bar with all its look-backs is bar 4, and its value is the seed of
    // the smoothing. Emptying it must not change what the smoothing continues from, so once bar 4
    // is made equal in both arrays the rest must agree bit for bit.
    EXPECT_FALSE(std::isnan(seeded[4]));
    EXPECT_TRUE(std::isnan(blank[4]));
    seeded[4] = blank[4];
    EXPECT_TRUE(same_series(seeded, blank));
}

TEST(EngineBatch, GapScanFindsTheFirstNanOfEveryKindAnywhere) {
    // Every NaN encoding (quiet, signalling, either sign, any payload) is a
    // gap; infinities and the largest finite values are not. Each lands at
    // every place of the scan's blocks and their tail, on every alignment.
    const std::uint32_t nans[] = {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFF800001u, 0x7FFFFFFFu};
    // An infinity has the same all-ones exponent as a NaN and differs only in its zero mantissa,
    // so a scan that looked at the exponent alone would fail on these.
    const float not_gaps[] = {INFINITY, -INFINITY, 3.4028235e38f, -3.4028235e38f, 0.0f, -0.0f};
    // The four extra floats leave room for the shifted start: at shift 3 the 300 values end at
    // element 302. Each shift moves the start by 4 bytes, so the four of them cover every position
    // of a float within a 16-byte vector.
    std::vector<float> buffer(300 + 4);
    for (std::size_t shift = 0; shift < 4; ++shift) {
        float* x = buffer.data() + shift;
        for (std::size_t j = 0; j < 300; ++j) x[j] = not_gaps[j % 6];
        EXPECT_EQ(zarn_find_gap(x, 300), 300u) << shift;
        for (std::size_t count : {0u, 1u, 63u, 64u, 65u, 130u, 300u})
            for (std::size_t at = 0; at < count; ++at) {
                // The encodings take turns over the places and counts: at 0 with count 63 gives 63
                // % 5 = 3, the negative signalling one. The bits are copied with memcpy because
                // passing a signalling NaN along as a float may turn it into a quiet one.
                const std::uint32_t bits = nans[(at + count) % 5];
                std::memcpy(x + at, &bits, sizeof bits);
                ASSERT_EQ(zarn_find_gap(x, count), at) << "count " << count << " shift " << shift;
                // A second NaN after the first changes nothing.
                if (at + 1 < count) {
                    std::memcpy(x + count - 1, &bits, sizeof bits);
                    ASSERT_EQ(zarn_find_gap(x, count), at);
                    // Both places get their pattern value back, this one and then x[at], so that
                    // the next round starts with no NaN in the buffer. For count 64 the last place
                    // is 63, and 63 % 6 = 3 restores the negative largest finite value.
                    x[count - 1] = not_gaps[(count - 1) % 6];
                }
                x[at] = not_gaps[at % 6];
            }
    }
    // A null input gives the count, the same answer as a series with no gap.
    EXPECT_EQ(zarn_find_gap(nullptr, 5), 5u);
}

TEST(EngineBatch, BothAtOnceDoublesAndInPlace) {
    auto x = walk(20000, 5);
    x[777] = nan_value;
    for (int length : {1, 3, 30}) {
        std::vector<float> v(x.size()), a(x.size()), v1(x.size()), a1(x.size());
        for (int gaps : {ZARN_GAPS_PROPAGATE, ZARN_GAPS_SKIP}) {
            // One call for both indicators must give the bits of two separate calls. The 20000
            // bars span nearly ten blocks of block_bars, so state carried between blocks is
            // covered too.
            ASSERT_EQ(zarn_batch_vel_acc(x.data(), x.size(), length, 5, gaps, ZARN_SEED_VALUE,
                                         Empty_Value, v.data(), a.data()),
                      ZARN_OK);
            zarn_batch(ZARN_VELOCITY, x.data(), x.size(), length, 5, gaps, ZARN_SEED_VALUE, Empty_Value, v1.data());
            zarn_batch(ZARN_ACCELERATION, x.data(), x.size(), length, 5, gaps, ZARN_SEED_VALUE, Empty_Value, a1.data());
            EXPECT_TRUE(same_series(v1, v));
            EXPECT_TRUE(same_series(a1, a));
        }
        // Widening a float to double is exact, so narrowing gives the same values back and the
        // float call can serve as the reference. The NaN at bar 777 is carried along and must be
        // skipped in the double input as well.
        std::vector<double> wide(x.begin(), x.end());
        wide[10] = 1e300;  // beyond float: an infinity, as a cast gives
        auto narrow = x;
        narrow[10] = inf_value;
        ASSERT_EQ(zarn_batch_f64(ZARN_VELOCITY, wide.data(), wide.size(), length, 5, ZARN_GAPS_SKIP,
                                 ZARN_SEED_VALUE, Empty_Value, v.data()),
                  ZARN_OK);
        zarn_batch(ZARN_VELOCITY, narrow.data(), narrow.size(), length, 5, ZARN_GAPS_SKIP,
                   ZARN_SEED_VALUE, Empty_Value, v1.data());
        EXPECT_TRUE(same_series(v1, v));
        auto in_place = x;
        ASSERT_EQ(zarn_batch(ZARN_ACCELERATION, in_place.data(), in_place.size(), length, 5,
                             ZARN_GAPS_SKIP, ZARN_SEED_VALUE, Empty_Value, in_place.data()),
                  ZARN_OK);
        // The in-place call has overwritten its own input, so the reference is computed from x,
        // which was left alone.
        zarn_batch(ZARN_ACCELERATION, x.data(), x.size(), length, 5, ZARN_GAPS_SKIP,
                   ZARN_SEED_VALUE, Empty_Value, a1.data());
        EXPECT_TRUE(same_series(a1, in_place));
    }
}

// Counts its calls; stops the computation at call number stop_at (0: never).
struct interrupt_after {
    int calls = 0;
    int stop_at = 0;
    // The count goes up before the comparison, so the first call is number 1 and a stop_at of 0 is
    // never met. With stop_at 2 the first call returns 0 and the second returns 1, which asks the
    // engine to stop. The counter arrives as a void pointer because the engine takes a plain
    // function and a context.
    static int check(void* self) {
        auto* me = static_cast<interrupt_after*>(self);
        return ++me->calls == me->stop_at ? 1 : 0;
    }
};

TEST(EngineBatch, InterruptibleInBlocksGivesTheSameBitsAndStops) {
    auto x = walk(12000, 9);
    x[4321] = nan_value;
    // Lengths whose blocks of bars between checks span one call to several
    // (2048 bars from Length 2048 on), with gaps skipped and fed on, in
    // place for the acceleration.
    for (int kind : {ZARN_VELOCITY, ZARN_ACCELERATION})
        for (int length : {1, 14, 1000, 2048, 3000})
            for (int gaps : {ZARN_GAPS_SKIP, ZARN_GAPS_PROPAGATE}) {
                std::vector<float> want(x.size()), got(x.size());
                ASSERT_EQ(zarn_batch(kind, x.data(), x.size(), length, 4, gaps, ZARN_SEED_VALUE,
                                     Empty_Value, want.data()), ZARN_OK);
                interrupt_after never;
                ASSERT_EQ(zarn_batch_interruptible(kind, x.data(), x.size(), length, 4, gaps,
                                                   ZARN_SEED_VALUE, Empty_Value, got.data(),
                                                   interrupt_after::check, &never), ZARN_OK);
                EXPECT_TRUE(same_series(want, got)) << "kind " << kind << " length " << length;
                // A lower bound on the checks is asked only where blocks are 2048 bars. At Length
                // 3000 the bars 3000 to 11999 hold four whole blocks; shorter Lengths may have too
                // few checks to count on.
                if (length >= 2048) {
                    EXPECT_GE(never.calls, 4) << "length " << length;
                }
                if (kind == ZARN_ACCELERATION) {
                    auto in_place = x;
                    interrupt_after again;
                    ASSERT_EQ(zarn_batch_interruptible(kind, in_place.data(), in_place.size(), length,
                                                       4, gaps, ZARN_SEED_VALUE, Empty_Value,
                                                       in_place.data(), interrupt_after::check, &again),
                              ZARN_OK);
                    EXPECT_TRUE(same_series(want, in_place)) << "in place, length " << length;
                }
                interrupt_after second{0, 2};
                if (length >= 2048) {
                    EXPECT_EQ(zarn_batch_interruptible(kind, x.data(), x.size(), length, 4, gaps,
                                                       ZARN_SEED_VALUE, Empty_Value, got.data(),
                                                       interrupt_after::check, &second),
                              ZARN_E_INTERRUPTED);
                    // Exactly two: once the check has asked for a stop, the engine must not call
                    // it again.
                    EXPECT_EQ(second.calls, 2);
                    EXPECT_NE(std::string(zarn_last_error()).find("interrupted"), std::string::npos);
                }
            }
    std::vector<float> out(x.size());
    EXPECT_EQ(zarn_batch_interruptible(ZARN_VELOCITY, x.data(), x.size(), 5, 3, ZARN_GAPS_SKIP,
                                       ZARN_SEED_VALUE, Empty_Value, out.data(), nullptr, nullptr),
              ZARN_E_ARGUMENT);
}

TEST(EngineRefusals, NameTheArgumentAndWriteNothing) {
    std::vector<float> x(50, 1.0f), out(50);
    struct row {
        int kind, length, smooth, gaps, seed;
        const float* in;
        std::size_t count;
        float* out;
        // A fragment that the error text must contain, so that a call refused for the wrong reason
        // fails the test.
        const char* named;
    } rows[] = {
        {2, 3, 3, 0, 0, x.data(), 50, out.data(), "kind"},
        {0, 0, 3, 0, 0, x.data(), 50, out.data(), "length"},
        {0, ZARN_MAX_LENGTH + 1, 3, 0, 0, x.data(), 50, out.data(), "length"},
        {0, -1, 3, 0, 0, x.data(), 50, out.data(), "length"},
        {0, 3, 0, 0, 0, x.data(), 50, out.data(), "smooth"},
        {0, 3, 3, 3, 0, x.data(), 50, out.data(), "gaps"},
        {0, 3, 3, 0, 2, x.data(), 50, out.data(), "seed"},
        {0, 3, 3, 0, 0, nullptr, 50, out.data(), "input"},
        {0, 3, 3, 0, 0, x.data(), 50, nullptr, "output"},
        {0, 3, 3, 0, 0, x.data(), std::size_t{1} << 31, out.data(), "count"},
        {0, 3, 3, 0, 0, x.data(), 50, x.data() + 10, "overlaps"},
        {1, 3, 3, 0, 0, x.data(), 40, x.data() + 10, "overlaps"},
    };
    for (const row& r : rows) {
        // The pattern is renewed for each row, so a store by one refused call cannot be hidden by,
        // or blamed on, another. The count of 2^31 is one more than an int can hold and x has just
        // 50 elements, so that row must be refused before the input is read.
        std::fill(out.begin(), out.end(), 42.0f);
        EXPECT_EQ(zarn_batch(r.kind, r.in, r.count, r.length, r.smooth, r.gaps, r.seed, Empty_Value, r.out),
                  ZARN_E_ARGUMENT)
            << r.named;
        EXPECT_NE(std::string(zarn_last_error()).find(r.named), std::string::npos) << zarn_last_error();
        EXPECT_EQ(out, std::vector<float>(50, 42.0f)) << r.named;
    }
    // The pointer starts out non-null and is never followed: the null found after the refusal can
    // then only have been written by zarn_stream_new.
    zarn_stream* s = reinterpret_cast<zarn_stream*>(&x);
    EXPECT_EQ(zarn_stream_new(0, 0, 3, 0, 0, Empty_Value, &s), ZARN_E_ARGUMENT);
    EXPECT_EQ(s, nullptr);
    float v;
    EXPECT_EQ(zarn_stream_update(nullptr, 1.0f, &v), ZARN_E_ARGUMENT);
    EXPECT_NE(std::string(zarn_last_error()).find("stream"), std::string::npos);
    EXPECT_EQ(zarn_stream_preview(nullptr, 1.0f, &v), ZARN_E_ARGUMENT);
    EXPECT_EQ(zarn_stream_reset(nullptr), ZARN_E_ARGUMENT);
    EXPECT_EQ(zarn_stream_load(nullptr, 10, &s), ZARN_E_ARGUMENT);
    zarn_stream_free(nullptr);
    // With a count of 0 null arrays are accepted, unlike the rows above that pair a null with 50
    // bars.
    EXPECT_EQ(zarn_batch(0, nullptr, 0, 3, 3, 0, 0, Empty_Value, nullptr), ZARN_OK);
    EXPECT_EQ(zarn_set_kernel("no such kernel"), ZARN_E_ARGUMENT);
}

TEST(EngineStreams, ErrorGapsFeedNothingAndSkipKeepsTheState) {
    zarn_stream *s = nullptr, *t = nullptr;
    ASSERT_EQ(zarn_stream_new(ZARN_VELOCITY, 3, 3, ZARN_GAPS_ERROR, 0, Empty_Value, &s), ZARN_OK);
    ASSERT_EQ(zarn_stream_new(ZARN_VELOCITY, 3, 3, ZARN_GAPS_SKIP, 0, -1.0f, &t), ZARN_OK);
    const std::vector<float> x = {1, 2, 4, 8, 16, 32};
    std::vector<float> out(x.size()), bad = {64, nan_value, 128};
    ASSERT_EQ(zarn_stream_update_many(s, x.data(), x.size(), out.data()), ZARN_OK);
    EXPECT_EQ(zarn_stream_update_many(s, bad.data(), bad.size(), out.data()), ZARN_E_GAP);
    // The index counts from the start of the stream, not of the call: six values were fed before,
    // and the NaN is element 1 of bad, so 6 + 1 = 7.
    EXPECT_EQ(zarn_last_error_index(), 7);
    zarn_stream_info info;
    ASSERT_EQ(zarn_stream_get_info(s, &info), ZARN_OK);
    EXPECT_EQ(info.fed, 6u);  // nothing of the refused call was fed
    float v, w;
    ASSERT_EQ(zarn_stream_update_many(t, x.data(), x.size(), out.data()), ZARN_OK);
    ASSERT_EQ(zarn_stream_update(t, nan_value, &v), ZARN_OK);
    EXPECT_EQ(v, -1.0f);
    ASSERT_EQ(zarn_stream_get_info(t, &info), ZARN_OK);
    // A skipped gap counts as fed but not as taken. The stream is not ready here although six
    // values are more than Length 3 needs, as its last bar was a gap and gave the empty value.
    EXPECT_EQ(info.fed, 7u);
    EXPECT_EQ(info.taken, 6u);
    EXPECT_FALSE(info.ready);
    // Both streams have taken the same six values, so the same seventh must give the same bits.
    // Had the refused call fed its leading 64, s would now be one value ahead of t.
    ASSERT_EQ(zarn_stream_update(s, 64.0f, &v), ZARN_OK);
    ASSERT_EQ(zarn_stream_update(t, 64.0f, &w), ZARN_OK);
    EXPECT_TRUE(same_value(v, w));
    zarn_stream_free(s);
    zarn_stream_free(t);
}

// In the Threads suite, which the emulated targets leave out (qemu-user
// runs threads too slowly for it).
TEST(Threads, OneEngineStreamOnTwoThreadsIsRefusedNotCorrupted) {
    zarn_stream* s = nullptr;
    ASSERT_EQ(zarn_stream_new(ZARN_ACCELERATION, 50, 3, ZARN_GAPS_SKIP, 0, Empty_Value, &s), ZARN_OK);
    const auto x = walk(200000, 9);
    std::atomic<bool> stop{false};
    std::atomic<long> refused{0};
    // One thread makes long calls of 200000 bars and the other short calls of one, so that a short
    // one is likely to fall inside a long one. The second thread ends once either has been
    // refused, or after ten million tries, and only it sets stop, which lets the first thread
    // leave its loop.
    run_together(2, [&](int i) {
        if (i == 0) {
            std::vector<float> out(x.size());
            while (!stop.load())
                if (zarn_stream_update_many(s, x.data(), x.size(), out.data()) == ZARN_E_BUSY) ++refused;
            return;
        }
        float v;
        for (int j = 0; j < 10000000 && refused.load() == 0; ++j)
            if (zarn_stream_update(s, 1.0f, &v) == ZARN_E_BUSY) ++refused;
        stop = true;
    });
    EXPECT_GT(refused.load(), 0);
    // Still a working stream, to the batch's bits after a reset.
    ASSERT_EQ(zarn_stream_reset(s), ZARN_OK);
    std::vector<float> got(x.size());
    ASSERT_EQ(zarn_stream_update_many(s, x.data(), x.size(), got.data()), ZARN_OK);
    EXPECT_TRUE(same_series(expected(ZARN_ACCELERATION, x, 50, 3), got));
    zarn_stream_free(s);
}

// Sanitizers reserve shadow memory far beyond the limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZARN_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by these macros and Clang through __has_feature, which is tested in
// a nested #if because a compiler without it could not parse the call. If both apply, defining the
// macro twice with the same text is allowed.
#define ZARN_TEST_SANITIZED 1
#endif
#if defined(__linux__) && !defined(ZARN_TEST_SANITIZED)
// AddressSpace: left out under qemu-user, which reserves the guest's
// address space itself and cannot run under the limit.
TEST(AddressSpace, HugeLengthStreamUnderTwoGigabytes) {
    // The limit is set in a child process because a lowered hard limit cannot be raised again
    // without privileges, and the tests that follow would inherit it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{std::size_t{2} << 30, std::size_t{2} << 30};
        setrlimit(RLIMIT_AS, &limit);
        int ok = 1;
        for (int kind : {ZARN_VELOCITY, ZARN_ACCELERATION}) {
            zarn_stream* s = nullptr;
            // Failures are gathered in ok, since an assertion in the child would not reach the
            // parent's report. A stream that could not be made clears ok, and the feeding loop
            // then does not run on its null pointer. Each stream is freed before the next is made,
            // so the limit applies to one at a time.
            ok &= zarn_stream_new(kind, ZARN_MAX_LENGTH, 3, 0, 0, Empty_Value, &s) == ZARN_OK;
            float v = 0.0f;
            for (int j = 0; j < 1000 && ok; ++j) ok &= zarn_stream_update(s, static_cast<float>(j), &v) == ZARN_OK;
            ok &= same_value(v, Empty_Value);
            zarn_stream_free(s);
        }
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // parent, which would otherwise print the parent's pending output twice.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal did not exit normally, so a crash under the limit fails the test
    // as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
TEST(EngineArithmetic, FlushToZeroOfTheCallerChangesNothingAndIsRestored) {
    // Subnormal steps: flushed, every slope would differ.
    std::vector<float> x(500);
    // The largest step is 6e-39, below the smallest normal float of about 1.18e-38, so with
    // subnormal inputs read as zero the whole series would be flat.
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = static_cast<float>(j % 7) * 1e-39f;
    std::vector<float> clean(x.size()), flushed(x.size());
    ASSERT_EQ(zarn_batch(ZARN_VELOCITY, x.data(), x.size(), 3, 3, 0, 0, Empty_Value, clean.data()), ZARN_OK);
    const unsigned saved = _mm_getcsr();
    // 0x8000 flushes subnormal results to zero and 0x0040 reads subnormal inputs as zero. The low
    // six bits are the sticky exception flags, cleared for a known start.
    const unsigned fast = (saved | 0x8040u) & ~0x3Fu;  // FTZ and DAZ
    _mm_setcsr(fast);
    // The status is kept and asserted after the mode is restored: a failing ASSERT returns at once
    // and would leave the thread flushing subnormals in later tests.
    const int status = zarn_batch(ZARN_VELOCITY, x.data(), x.size(), 3, 3, 0, 0, Empty_Value, flushed.data());
    zarn_stream* s = nullptr;
    zarn_stream_new(ZARN_VELOCITY, 3, 3, 0, 0, Empty_Value, &s);
    std::vector<float> streamed(x.size());
    zarn_stream_update_many(s, x.data(), x.size(), streamed.data());
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    zarn_stream_free(s);
    ASSERT_EQ(status, ZARN_OK);
    EXPECT_TRUE(same_series(clean, flushed));
    EXPECT_TRUE(same_series(clean, streamed));
    // The exception flags are masked out, since any inexact operation may set them; only the
    // control bits must come back unchanged.
    EXPECT_EQ(after & ~0x3Fu, fast & ~0x3Fu);  // the caller's mode back
    // ...and the C function itself follows the caller's mode, as documented.
    _mm_setcsr(fast);
    Zarn_Avg_Vel(x.data(), 3, 3, static_cast<int>(x.size()), flushed.data());
    _mm_setcsr(saved);
    // This also proves that the mode matters for this input, without which the two equalities
    // above would show nothing.
    EXPECT_FALSE(same_series(clean, flushed));
}
#endif

}  // namespace
}  // namespace zarn::test
