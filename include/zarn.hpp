// zarn.hpp - C++17 and C++20 interface over the two functions of zarn.h.
//
// Header-only: everything here calls Zarn_Avg_Vel and Zarn_Avg_Acc, so a
// program links the same shared library (CMake: zarn::zarn, pkg-config: zarn).
//
//   std::vector<float> v = zarn::avg_vel(closes, 10, 3);     // batch
//   zarn::vel_stream s(10, 3);                               // one bar at a time
//   for (float x : closes) use(s.update(x));                 // same bits as v
//
// Bars without a value hold Empty_Value, as in the C interface; is_empty()
// tests for it and empty_to_nan() turns it into a quiet NaN. A NaN input is
// a gap: zarn::gaps says whether it is skipped, fed on or refused.
//
// The streams do a few binary32 operations of their own, which must be
// evaluated in float: the header refuses to compile where they would not be
// (on 32-bit x86 compile with -msse2 -mfpmath=sse, as the library is; x87
// excess precision would change their bits). Other floating-point flags of
// the including file (-ffast-math, -Ofast, -ffinite-math-only, ...) do not
// reach the header's own code: it is compiled with IEEE semantics between
// the pragmas below, and it tests for NaN and Empty_Value on the bits.
//
// Errors (a bad argument, a gap under gaps::error) are exceptions. A file
// compiled without exceptions must define ZARN_NO_EXCEPTIONS before
// including this header: each such error then writes its message to
// stderr and calls std::abort(). zarn.h's two functions never throw.
#ifndef ZARN_HPP
#define ZARN_HPP

#if __cplusplus < 201703L && (!defined(_MSVC_LANG) || _MSVC_LANG < 201703L)
#error "zarn.hpp needs C++17 or later (e.g. -std=c++17; with CMake link zarn::cxx); C code includes zarn.h"
#endif

#if !defined(__cpp_exceptions) && !defined(__EXCEPTIONS) && !defined(_CPPUNWIND) && \
    !defined(ZARN_NO_EXCEPTIONS)
#error "zarn.hpp reports bad arguments and gaps::error by exceptions: compile with exceptions, or define ZARN_NO_EXCEPTIONS to make each such error print its message and abort"
#endif

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#if defined(ZARN_NO_EXCEPTIONS)
#include <cstdio>
#include <cstdlib>
#endif
#if __cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#include <span>
#endif

#include <zarn.h>

#if (defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0) || (defined(__i386__) && !defined(__SSE2_MATH__))
#if defined(__i386__) || defined(__x86_64__)
#error "zarn.hpp needs float arithmetic evaluated in float (FLT_EVAL_METHOD 0), in SSE registers, not x87 ones: add -msse2 -mfpmath=sse, after any other -mfpmath or -mno-sse flag"
#else
#error "zarn.hpp needs float arithmetic evaluated in float (FLT_EVAL_METHOD 0): where float is evaluated in double add -fexcess-precision=fast"
#endif
#endif

// IEEE semantics for the header's own code, whatever the including file's
// flags; the file's own settings come back at the end of the header.
#if defined(__clang__)
#pragma float_control(precise, on, push)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC optimize("no-fast-math", "no-unsafe-math-optimizations", "no-associative-math", \
                     "no-reciprocal-math", "signed-zeros", "trapping-math", "no-finite-math-only", \
                     "fp-contract=off")
#elif defined(_MSC_VER)
#pragma float_control(push)
#pragma float_control(precise, on)
#pragma fp_contract(off)
#endif

namespace zarn {

// Look-backs the functions compute; any other Length marks every bar.
inline constexpr int max_length = (1 << 30) - 1;

namespace detail {

inline std::uint32_t bits(float v) noexcept {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline float from_bits(std::uint32_t b) noexcept {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The bits of Empty_Value (3.4e38 rounded to float) and of the quiet NaN
// the library writes.
inline constexpr std::uint32_t empty_bits = 0x7F7FC99Eu;
inline constexpr std::uint32_t canonical_nan_bits = 0x7FC00000u;

}  // namespace detail

// On the bits: Empty_Value is neither zero nor NaN, and no flag of the
// including file can fold the test away.
inline bool is_empty(float v) noexcept { return detail::bits(v) == detail::empty_bits; }

// Empty_Value as a quiet NaN, any other value as it is.
inline float empty_to_nan(float v) noexcept {
    return is_empty(v) ? detail::from_bits(detail::canonical_nan_bits) : v;
}

inline void empty_to_nan(float* values, std::size_t count) noexcept {
    for (std::size_t j = 0; j < count; ++j) values[j] = empty_to_nan(values[j]);
}

inline void empty_to_nan(std::vector<float>& values) noexcept {
    empty_to_nan(values.data(), values.size());
}

#ifdef __cpp_lib_span
// C++20: std::span overloads.
inline void empty_to_nan(std::span<float> values) noexcept {
    empty_to_nan(values.data(), values.size());
}
#endif

// What the C++ calls do with a gap (a NaN input value). skip: the
// indicator is computed over the series without its gaps, each result goes
// back to its bar and gap bars get Empty_Value; a stream returns
// Empty_Value for a gap and keeps its state. propagate: the C functions on
// the values as given (one NaN turns every later value NaN). error: a
// gap_error naming the first gap's bar. Without gaps all three give the C
// functions' bits.
enum class gaps { skip, propagate, error };

// A gap under gaps::error; a std::invalid_argument.
class gap_error : public std::invalid_argument {
public:
    explicit gap_error(std::size_t bar)
        : std::invalid_argument("zarn: gap (NaN) at bar " + std::to_string(bar)), bar_(bar) {}
    // Index of the gap: in the input of a batch call, in the bars fed to a stream.
    std::size_t bar() const noexcept { return bar_; }

private:
    std::size_t bar_;
};

// "Never": the first-index helpers return it for a Length outside
// 0 ... max_length, for which no bar gets a value.
inline constexpr std::size_t no_index = SIZE_MAX;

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

// Every exception of the header leaves through here.
template <class E>
[[noreturn]] void raise_error(const E& e) {
#if defined(ZARN_NO_EXCEPTIONS)
    std::fprintf(stderr, "%s\n", e.what());
    std::abort();
#else
    throw e;
#endif
}

// A NaN, on the bits.
inline bool is_gap(float v) noexcept { return (bits(v) & 0x7FFFFFFFu) > 0x7F800000u; }

inline int checked_count(std::size_t count) {
    if (count > static_cast<std::size_t>(INT32_MAX))
        raise_error(std::length_error("zarn: series longer than INT_MAX bars"));
    return static_cast<int>(count);
}

// Whether a[0, count) and b[0, count) share an element, on the addresses.
inline bool overlap(const float* a, const float* b, std::size_t count) noexcept {
    if (count == 0) return false;
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t size = count * sizeof(float);
    return pa < pb + size && pb < pa + size;
}

using c_function = decltype(Zarn_Avg_Vel);

// One batch call under a gap policy; output may be input (avg_acc only).
inline void apply(c_function* f, const float* input, std::size_t count, int length, int smooth,
                  float* output, gaps policy) {
    const int n = checked_count(count);
    std::size_t gap = count;
    if (policy != gaps::propagate)
        for (std::size_t j = 0; j < count && gap == count; ++j)
            if (is_gap(input[j])) gap = j;
    if (gap == count) {
        f(input, length, smooth, n, output);
        return;
    }
    if (policy == gaps::error) raise_error(gap_error(gap));
    std::vector<float> kept;
    kept.reserve(count);
    for (std::size_t j = 0; j < count; ++j)
        if (!is_gap(input[j])) kept.push_back(input[j]);
    std::vector<float> result(kept.size());
    f(kept.data(), length, smooth, static_cast<int>(kept.size()), result.data());
    // Reads each bar before writing it, so output may be input.
    std::size_t k = 0;
    for (std::size_t j = 0; j < count; ++j) output[j] = is_gap(input[j]) ? Empty_Value : result[k++];
}

// Counts the bars fed to a stream and says whether one takes part.
class gap_gate {
public:
    explicit gap_gate(gaps policy) noexcept : policy_(policy) {}
    bool admit(float x) {
        if (policy_ != gaps::propagate && is_gap(x)) {
            if (policy_ == gaps::error) raise_error(gap_error(fed_));
            ++fed_;
            return false;
        }
        ++fed_;
        return true;
    }
    void reset() noexcept { fed_ = 0; }
    gaps policy() const noexcept { return policy_; }

private:
    gaps policy_;
    std::size_t fed_ = 0;
};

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
inline float canonical_nan(float v) noexcept { return is_gap(v) ? from_bits(canonical_nan_bits) : v; }

inline int checked_stream_length(int length) {
    if (length < 0 || length > max_length)
        raise_error(std::invalid_argument("zarn: stream Length must be within 0 ... 2^30 - 1"));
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
        for (float& v : values_) v = 0.0f;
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

// Batch calls into a caller's array of count floats. avg_vel's output
// must not overlap its input; avg_acc's may be the input. The default
// policy feeds gaps on as the C functions do.
inline void avg_vel(const float* input, std::size_t count, int length, int smooth, float* output,
                    gaps policy = gaps::propagate) {
    if (detail::overlap(input, output, count))
        detail::raise_error(std::invalid_argument("zarn: avg_vel output overlaps its input"));
    detail::apply(Zarn_Avg_Vel, input, count, length, smooth, output, policy);
}

inline void avg_acc(const float* input, std::size_t count, int length, int smooth, float* output,
                    gaps policy = gaps::propagate) {
    if (detail::overlap(input, output, count) && input != output)
        detail::raise_error(std::invalid_argument("zarn: avg_acc output partly overlaps its input"));
    detail::apply(Zarn_Avg_Acc, input, count, length, smooth, output, policy);
}

inline std::vector<float> avg_vel(const std::vector<float>& input, int length, int smooth,
                                  gaps policy = gaps::propagate) {
    std::vector<float> output(input.size());
    avg_vel(input.data(), input.size(), length, smooth, output.data(), policy);
    return output;
}

inline std::vector<float> avg_acc(const std::vector<float>& input, int length, int smooth,
                                  gaps policy = gaps::propagate) {
    std::vector<float> output(input.size());
    avg_acc(input.data(), input.size(), length, smooth, output.data(), policy);
    return output;
}

#ifdef __cpp_lib_span
// The output span must be as long as the input.
inline void avg_vel(std::span<const float> input, int length, int smooth, std::span<float> output,
                    gaps policy = gaps::propagate) {
    if (output.size() != input.size())
        detail::raise_error(std::invalid_argument("zarn: output and input differ in size"));
    avg_vel(input.data(), input.size(), length, smooth, output.data(), policy);
}

inline void avg_acc(std::span<const float> input, int length, int smooth, std::span<float> output,
                    gaps policy = gaps::propagate) {
    if (output.size() != input.size())
        detail::raise_error(std::invalid_argument("zarn: output and input differ in size"));
    avg_acc(input.data(), input.size(), length, smooth, output.data(), policy);
}

inline std::vector<float> avg_vel(std::span<const float> input, int length, int smooth,
                                  gaps policy = gaps::propagate) {
    std::vector<float> output(input.size());
    avg_vel(input.data(), input.size(), length, smooth, output.data(), policy);
    return output;
}

inline std::vector<float> avg_acc(std::span<const float> input, int length, int smooth,
                                  gaps policy = gaps::propagate) {
    std::vector<float> output(input.size());
    avg_acc(input.data(), input.size(), length, smooth, output.data(), policy);
    return output;
}
#endif

// Average velocity one bar at a time, in O(Length) time and memory per bar:
// update(x) returns the value avg_vel gives for that bar of the whole series
// fed so far, with the same bits (Empty_Value before bar Length).
class vel_stream {
public:
    // Throws std::invalid_argument for a Length outside 0 ... max_length,
    // for which the batch call has no value on any bar.
    vel_stream(int length, int smooth, gaps policy = gaps::propagate)
        : length_(detail::checked_stream_length(length)), smooth_(smooth),
          alpha_(detail::smoothing_alpha(smooth)), slope_(length), gate_(policy) {}

    // With gaps::skip a NaN returns Empty_Value and changes nothing; with
    // gaps::error it throws gap_error and changes nothing.
    float update(float x) {
        if (!gate_.admit(x)) return Empty_Value;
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
        gate_.reset();
        seen_ = 0;
        e_ = 0.0f;
    }

    int length() const noexcept { return length_; }
    int smooth() const noexcept { return smooth_; }
    gaps gap_policy() const noexcept { return gate_.policy(); }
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
    detail::gap_gate gate_;
    std::size_t seen_ = 0;  // bars taken, counted up to Length + 1 only
    float e_ = 0.0f;
};

// Average acceleration one bar at a time, in O(Length) time and memory per
// bar: update(x) returns the value avg_acc gives for that bar of the whole
// series fed so far, with the same bits (Empty_Value up to bar 2 * Length).
class acc_stream {
public:
    // Throws std::invalid_argument for a Length outside 0 ... max_length.
    acc_stream(int length, int smooth, gaps policy = gaps::propagate)
        : vel_(length, smooth), vel_slope_(length), gate_(policy) {}

    // Gaps as in vel_stream::update.
    float update(float x) {
        if (!gate_.admit(x)) return Empty_Value;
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
        gate_.reset();
        seen_ = 0;
    }

    int length() const noexcept { return vel_.length(); }
    int smooth() const noexcept { return vel_.smooth(); }
    gaps gap_policy() const noexcept { return gate_.policy(); }

private:
    vel_stream vel_;
    detail::newest_slope vel_slope_;
    detail::gap_gate gate_;
    std::size_t seen_ = 0;  // bars taken, counted up to 2 * Length + 1 only
};

}  // namespace zarn

#if defined(__clang__)
#pragma float_control(pop)
#elif defined(__GNUC__)
#pragma GCC pop_options
#elif defined(_MSC_VER)
#pragma float_control(pop)
#endif

#endif  // ZARN_HPP
