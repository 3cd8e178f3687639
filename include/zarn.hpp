// zarn.hpp - C++20 interface over the two functions of zarn.h.
//
// Header-only: everything here calls Zarn_Avg_Vel and Zarn_Avg_Acc, so a
// program links the same shared library (CMake: zarn::zarn, pkg-config: zarn).
//
//   std::vector<float> v = zarn::avg_vel(closes, 10, 3);     // batch
//   zarn::vel_stream s(10, 3);                               // one bar at a time
//   for (float x : closes) use(s.update(x));                 // same bits as v
//
// Bars without a value hold Empty_Value, as in the C interface; is_empty()
// tests for it and empty_to_nan() turns it into a quiet NaN.
//
// The streams do a few binary32 operations of their own, which must be
// evaluated in float: the header refuses to compile where they would not be
// (on 32-bit x86 compile with -msse2 -mfpmath=sse, as the library is; x87
// excess precision would change their bits).
#ifndef ZARN_HPP
#define ZARN_HPP

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include <zarn.h>

#if (defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0) || (defined(__i386__) && !defined(__SSE2_MATH__))
#error "zarn.hpp needs float arithmetic evaluated in float (FLT_EVAL_METHOD 0): on 32-bit x86 add -msse2 -mfpmath=sse; where float is evaluated in double add -fexcess-precision=fast"
#endif

namespace zarn {

// Look-backs the functions compute; any other Length marks every bar.
inline constexpr int max_length = (1 << 30) - 1;

constexpr bool is_empty(float v) noexcept {
    return std::bit_cast<std::uint32_t>(v) == Empty_Value_Bits;
}

constexpr float empty_to_nan(float v) noexcept {
    return is_empty(v) ? std::numeric_limits<float>::quiet_NaN() : v;
}

inline void empty_to_nan(std::span<float> values) noexcept {
    for (float& v : values) v = empty_to_nan(v);
}

// "Never": the first-index helpers return it for a Length outside
// 0 ... max_length, for which no bar gets a value.
inline constexpr std::size_t no_index = std::numeric_limits<std::size_t>::max();

// First bar of avg_vel with a value: the unscaled seed (NaN when Length is 0).
constexpr std::size_t first_vel_index(int length) noexcept {
    return length >= 0 && length <= max_length ? static_cast<std::size_t>(length) : no_index;
}

// First bar of avg_vel that is smoothed and scaled.
constexpr std::size_t first_scaled_vel_index(int length) noexcept {
    const std::size_t first = first_vel_index(length);
    return first == no_index ? no_index : first + 1;
}

// First bar of avg_acc with a value.
constexpr std::size_t first_acc_index(int length) noexcept {
    const std::size_t first = first_vel_index(length);
    return first == no_index ? no_index : 2 * first + 1;
}

namespace detail {

inline int checked_count(std::span<const float> input, std::span<float> output) {
    if (output.size() != input.size())
        throw std::invalid_argument("zarn: output and input differ in size");
    if (input.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("zarn: series longer than INT_MAX bars");
    return static_cast<int>(input.size());
}

inline bool overlap(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || b.empty()) return false;
    const std::less<const float*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

// 2 / (Smooth + 1) with the sum rounded first, as the library computes it.
inline float smoothing_alpha(int smooth) noexcept {
    const float smooth_plus_one = static_cast<float>(smooth) + 1.0f;
    return 2.0f / smooth_plus_one;
}

// A product the compiler may not fuse with the addition it feeds: this
// header is compiled with the caller's flags, which may allow contraction
// into fused multiply-add and change the bits.
inline float unfused_product(float a, float b) noexcept {
    volatile float p = a * b;
    return p;
}

// The one NaN the library writes, for the values the streams compute.
inline float canonical_nan(float v) noexcept {
    return v != v ? std::bit_cast<float>(0x7FC00000u) : v;
}

inline int checked_stream_length(int length) {
    if (length < 0 || length > max_length)
        throw std::invalid_argument("zarn: stream Length must be within 0 ... 2^30 - 1");
    return length;
}

// The last n values fed, oldest first, contiguous: each value is stored
// twice, at i and i + n, so the window never wraps.
class window {
public:
    explicit window(std::size_t n) : n_(n), values_(2 * n) {}
    void push(float v) noexcept {
        values_[head_] = v;
        values_[head_ + n_] = v;
        head_ = head_ + 1 == n_ ? 0 : head_ + 1;
    }
    const float* data() const noexcept { return values_.data() + head_; }
    void clear() noexcept {
        head_ = 0;
        std::fill(values_.begin(), values_.end(), 0.0f);
    }

private:
    std::size_t n_;
    std::size_t head_ = 0;
    std::vector<float> values_;
};

// Mean slope of the newest of the last Length + 1 values: element Length of
// the velocity with Smooth 1 over them, which is neither smoothed nor scaled.
class newest_slope {
public:
    explicit newest_slope(int length)
        : length_(length), values_(static_cast<std::size_t>(length) + 1),
          out_(static_cast<std::size_t>(length) + 1) {}
    float operator()() noexcept {
        Zarn_Avg_Vel(values_.data(), length_, 1, length_ + 1, out_.data());
        return out_.back();
    }
    void push(float v) noexcept { values_.push(v); }
    void clear() noexcept { values_.clear(); }

private:
    int length_;
    window values_;
    std::vector<float> out_;
};

}  // namespace detail

// Batch calls into a caller's span, which must be as long as the input.
// avg_vel's output must not overlap its input; avg_acc's may be the input.
inline void avg_vel(std::span<const float> input, int length, int smooth, std::span<float> output) {
    const int count = detail::checked_count(input, output);
    if (detail::overlap(input, output))
        throw std::invalid_argument("zarn: avg_vel output overlaps its input");
    Zarn_Avg_Vel(input.data(), length, smooth, count, output.data());
}

inline void avg_acc(std::span<const float> input, int length, int smooth, std::span<float> output) {
    const int count = detail::checked_count(input, output);
    if (detail::overlap(input, output) && input.data() != output.data())
        throw std::invalid_argument("zarn: avg_acc output partly overlaps its input");
    Zarn_Avg_Acc(input.data(), length, smooth, count, output.data());
}

inline std::vector<float> avg_vel(std::span<const float> input, int length, int smooth) {
    std::vector<float> output(input.size());
    avg_vel(input, length, smooth, std::span<float>(output));
    return output;
}

inline std::vector<float> avg_acc(std::span<const float> input, int length, int smooth) {
    std::vector<float> output(input.size());
    avg_acc(input, length, smooth, std::span<float>(output));
    return output;
}

// Average velocity one bar at a time, in O(Length) time and memory per bar:
// update(x) returns the value avg_vel gives for that bar of the whole series
// fed so far, with the same bits (Empty_Value before bar Length).
class vel_stream {
public:
    // Throws std::invalid_argument for a Length outside 0 ... max_length,
    // for which the batch call has no value on any bar.
    vel_stream(int length, int smooth)
        : length_(detail::checked_stream_length(length)), smooth_(smooth),
          alpha_(detail::smoothing_alpha(smooth)), slope_(length) {}

    float update(float x) {
        slope_.push(x);
        if (seen_ < static_cast<std::size_t>(length_)) {
            ++seen_;
            return Empty_Value;
        }
        const float slope = slope_();
        if (seen_ == static_cast<std::size_t>(length_)) {
            ++seen_;
            e_ = slope;
            return e_;  // the seed, neither smoothed nor scaled
        }
        e_ = smooth_step(slope);
        return scaled();
    }

    // Back to the state of a new stream.
    void reset() noexcept {
        slope_.clear();
        seen_ = 0;
        e_ = 0.0f;
    }

    int length() const noexcept { return length_; }
    int smooth() const noexcept { return smooth_; }
    // The smoothed, unscaled velocity of the last bar (valid from bar Length).
    float smoothed() const noexcept { return e_; }

private:
    float smooth_step(float slope) const noexcept {
        const float t1 = detail::unfused_product(slope, alpha_);
        const float t2 = 1.0f - alpha_;
        const float t3 = detail::unfused_product(t2, e_);
        return t1 + t3;
    }
    float scaled() const noexcept {
        const float hundred_e = 100.0f * e_;
        const float per_length = hundred_e / static_cast<float>(length_);
        return detail::canonical_nan(per_length * 2.0f);
    }

    int length_;
    int smooth_;
    float alpha_;
    detail::newest_slope slope_;
    std::size_t seen_ = 0;  // bars fed, counted up to Length + 1 only
    float e_ = 0.0f;
};

// Average acceleration one bar at a time, in O(Length) time and memory per
// bar: update(x) returns the value avg_acc gives for that bar of the whole
// series fed so far, with the same bits (Empty_Value up to bar 2 * Length).
class acc_stream {
public:
    // Throws std::invalid_argument for a Length outside 0 ... max_length.
    acc_stream(int length, int smooth) : vel_(length, smooth), vel_slope_(length) {}

    float update(float x) {
        vel_.update(x);
        const auto length = static_cast<std::size_t>(vel_.length());
        if (seen_ < length) {
            ++seen_;
            return Empty_Value;
        }
        vel_slope_.push(vel_.smoothed());  // from bar Length, the seed, on
        if (seen_ <= 2 * length) {
            ++seen_;
            return Empty_Value;
        }
        return detail::canonical_nan(100.0f * vel_slope_());
    }

    void reset() noexcept {
        vel_.reset();
        vel_slope_.clear();
        seen_ = 0;
    }

    int length() const noexcept { return vel_.length(); }
    int smooth() const noexcept { return vel_.smooth(); }

private:
    vel_stream vel_;
    detail::newest_slope vel_slope_;
    std::size_t seen_ = 0;  // bars fed, counted up to 2 * Length + 1 only
};

}  // namespace zarn

#endif  // ZARN_HPP
