// zarn.hpp in a file compiled with the floating-point flags under test:
// its gap policies and its streams must keep the batch functions' bits.
// Everything this file decides itself it decides on bits, so that the
// flags cannot fold its own checks away.
#include <zarn.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

float from_bits(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Drops the sign, then asks for more than the pattern of infinity: 0xFFC00123 becomes 0x7FC00123
// and counts as NaN, while 0xFF800000 becomes exactly 0x7F800000 and does not.
bool nan_bits(float v) { return (bits(v) & 0x7FFFFFFFu) > 0x7F800000u; }

// Comparing bytes lets a NaN equal itself and tells -0 from +0. The size test comes first, so
// memcmp can't run past the shorter vector.
bool same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::uint32_t next(std::uint64_t& state) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
}

// Counts every failed check of the run, though fail prints only the first five; main takes its
// exit status from it.
int failures = 0;

void fail(const char* what, int length, int smooth) {
    if (++failures <= 5) std::fprintf(stderr, "%s (Length %d, Smooth %d)\n", what, length, smooth);
}

}  // namespace

int main() {
    std::uint64_t state = 77;
    for (int round = 0; round < 120; ++round) {
        // Length is 1 to 12, Smooth 1 to 20 and the series 40 to 399 bars long.
        const int length = 1 + static_cast<int>(next(state) % 12);
        const int smooth = 1 + static_cast<int>(next(state) % 20);
        const std::size_t n = 40 + next(state) % 360;
        std::vector<float> x(n);
        float level = 500.0f;
        // n stands for no gap, the same value that thrown and stream_thrown keep below when
        // nothing is thrown.
        std::size_t first_gap = n;
        for (std::size_t j = 0; j < n; ++j) {
            level += static_cast<float>(static_cast<int>(next(state) % 801) - 400) / 64.0f;
            x[j] = level;
            // Only odd rounds have gaps, about one bar in 23, so even rounds test the policies on
            // whole series. The gap replaces x[j] but not level, and the walk goes on beneath it.
            if (round % 2 == 1 && next(state) % 23 == 0) {
                x[j] = from_bits(next(state) % 2 ? 0x7FC00000u : 0xFFC00123u);
                if (first_gap == n) first_gap = j;
            }
        }
        // The reference: the C functions over the bars without gaps, placed back.
        std::vector<float> kept;
        for (float v : x)
            if (!nan_bits(v)) kept.push_back(v);
        std::vector<float> kept_vel(kept.size()), kept_acc(kept.size());
        Zarn_Avg_Vel(kept.data(), length, smooth, static_cast<int>(kept.size()), kept_vel.data());
        Zarn_Avg_Acc(kept.data(), length, smooth, static_cast<int>(kept.size()), kept_acc.data());
        std::vector<float> want_vel(n), want_acc(n);
        // k counts the bars kept so far and stands still on a gap. With bars a, gap, b the results
        // are kept[0], Empty_Value, kept[1]. After the last kept bar k equals kept.size(), but
        // then only gaps follow and kept_vel[k] isn't read.
        for (std::size_t j = 0, k = 0; j < n; ++j) {
            const bool gap = nan_bits(x[j]);
            want_vel[j] = gap ? Empty_Value : kept_vel[k];
            want_acc[j] = gap ? Empty_Value : kept_acc[k];
            k += gap ? 0 : 1;
        }
        if (!same(zarn::avg_vel(x, length, smooth, zarn::gaps::skip), want_vel))
            fail("avg_vel with gaps::skip", length, smooth);
        if (!same(zarn::avg_acc(x, length, smooth, zarn::gaps::skip), want_acc))
            fail("avg_acc with gaps::skip", length, smooth);

        // Streams, bar by bar, against the batch under the same policy.
        for (const auto policy : {zarn::gaps::skip, zarn::gaps::propagate}) {
            // For skip, the batch has just been checked against the C functions, so agreement ties
            // the streams to them as well. For propagate, only batch and stream are compared with
            // each other.
            const auto batch_vel = zarn::avg_vel(x, length, smooth, policy);
            const auto batch_acc = zarn::avg_acc(x, length, smooth, policy);
            // Streams carry state from bar to bar, so each policy starts with new ones, fed in
            // series order.
            zarn::vel_stream vs(length, smooth, policy);
            zarn::acc_stream as(length, smooth, policy);
            std::vector<float> vel(n), acc(n);
            for (std::size_t j = 0; j < n; ++j) {
                vel[j] = vs.update(x[j]);
                acc[j] = as.update(x[j]);
            }
            if (!same(vel, batch_vel)) fail("vel_stream differs from avg_vel", length, smooth);
            if (!same(acc, batch_acc)) fail("acc_stream differs from avg_acc", length, smooth);
        }

        // gaps::error names the first gap, in the batch and in a stream.
        std::size_t thrown = n;
        // In a round without gaps nothing may be thrown: thrown then stays n and equals first_gap.
        try {
            zarn::avg_vel(x, length, smooth, zarn::gaps::error);
        } catch (const zarn::gap_error& e) {
            thrown = e.bar();
        }
        std::size_t stream_thrown = n;
        zarn::vel_stream checked(length, smooth, zarn::gaps::error);
        // The first throw ends the loop, so e.bar() must be the index of that bar counted from 0
        // since the stream began, as in the batch.
        try {
            for (float v : x) checked.update(v);
        } catch (const zarn::gap_error& e) {
            stream_thrown = e.bar();
        }
        if (thrown != first_gap || stream_thrown != first_gap)
            fail("gaps::error did not name the first gap", length, smooth);

        // The marker and the NaN helpers.
        if (!zarn::is_empty(Empty_Value) || zarn::is_empty(x[0]) ||
            !nan_bits(zarn::empty_to_nan(Empty_Value)) || bits(zarn::empty_to_nan(x[0])) != bits(x[0]))
            fail("is_empty or empty_to_nan", length, smooth);
    }
    if (failures != 0) {
        std::fprintf(stderr, "%d checks of zarn.hpp failed\n", failures);
        return 1;
    }
    return 0;
}
