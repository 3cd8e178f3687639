// zarn.hpp - C++17 and C++20 interface over the two functions of zarn.h.
//
// Header-only: everything here calls the engine's C interface
// (zarn_engine.h), whose calls run the arithmetic of Zarn_Avg_Vel and
// Zarn_Avg_Acc in the defined floating-point mode whatever the process's;
// a program links the engine and the library (CMake: zarn::cxx,
// pkg-config: zarn).
//
//   std::vector<float> v = zarn::avg_vel(closes, 10, 3);     // batch
//   zarn::vel_stream s(10, 3);                               // one bar at a time
//   for (float x : closes) use(s.update(x));                 // same bits as v
//
// Bars without a value hold Empty_Value, as in the C interface; is_empty()
// tests for it and empty_to_nan() turns it into a quiet NaN. A NaN input is
// a gap: zarn::gaps says whether it is skipped, fed on or refused.
//
// The header does no arithmetic of its own: it tests for NaN and
// Empty_Value on the bits, and no floating-point flag of the including file
// (-ffast-math, -Ofast, -ffinite-math-only, ...) reaches its code, which is
// compiled with IEEE semantics between the pragmas below. Its functions sit
// in an inline namespace named after the instruction set they are compiled
// for, so that a program whose files are compiled for different ones (an
// AVX2 file beside a plain one) never runs another file's copy.
//
// Length is within 1 ... max_length and Smooth within 1 ... INT_MAX, in the
// batch calls and the streams alike (std::invalid_argument otherwise): the
// C functions of zarn.h take any values.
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
#include <new>
#include <stdexcept>
#include <utility>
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
#include <zarn_engine.h>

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

// The inline namespace: one name per instruction set a file can be
// compiled for.
#if defined(__AVX512F__)
#define ZARN_HPP_ISA isa_avx512
#elif defined(__AVX2__) && defined(__FMA__)
#define ZARN_HPP_ISA isa_avx2_fma
#elif defined(__AVX2__)
#define ZARN_HPP_ISA isa_avx2
#elif defined(__AVX__) && defined(__FMA__)
#define ZARN_HPP_ISA isa_avx_fma
#elif defined(__AVX__)
#define ZARN_HPP_ISA isa_avx
#elif defined(__SSE4_2__)
#define ZARN_HPP_ISA isa_sse4_2
#elif defined(__SSE4_1__)
#define ZARN_HPP_ISA isa_sse4_1
#elif defined(__SSSE3__)
#define ZARN_HPP_ISA isa_ssse3
#elif defined(__SSE3__)
#define ZARN_HPP_ISA isa_sse3
#elif defined(__ARM_FEATURE_SVE)
#define ZARN_HPP_ISA isa_sve
#else
#define ZARN_HPP_ISA isa_base
#endif

namespace zarn {
inline namespace ZARN_HPP_ISA {

// Look-backs the functions compute; any other Length marks every bar.
inline constexpr int max_length = ZARN_MAX_LENGTH;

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

// A stream used by a second thread while the first still runs a call on
// it: refused, the stream unchanged. A std::runtime_error.
class busy_error : public std::runtime_error {
public:
    busy_error() : std::runtime_error("zarn: stream is in use by another thread") {}
};

// Saved bytes that are not a stream's state this library reads.
class state_error : public std::invalid_argument {
public:
    explicit state_error(const char* what) : std::invalid_argument(what) {}
};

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

// An engine status as the exception it stands for.
inline void check(int status) {
    if (status == ZARN_OK) return;
    const std::string text = std::string("zarn: ") + zarn_last_error();
    switch (status) {
    case ZARN_E_GAP:
        raise_error(gap_error(static_cast<std::size_t>(zarn_last_error_index())));
    case ZARN_E_MEMORY:
        raise_error(std::bad_alloc());
    case ZARN_E_BUSY:
        raise_error(busy_error());
    case ZARN_E_STATE:
    case ZARN_E_VERSION:
        raise_error(state_error(text.c_str()));
    default:
        raise_error(std::invalid_argument(text));
    }
}

inline int gap_code(gaps policy) noexcept {
    return policy == gaps::skip ? ZARN_GAPS_SKIP
           : policy == gaps::error ? ZARN_GAPS_ERROR
                                   : ZARN_GAPS_PROPAGATE;
}

inline gaps gap_policy_of(int code) noexcept {
    return code == ZARN_GAPS_SKIP ? gaps::skip : code == ZARN_GAPS_ERROR ? gaps::error : gaps::propagate;
}

// Whether a[0, count) and b[0, count) share an element, on the addresses.
inline bool overlap(const float* a, const float* b, std::size_t count) noexcept {
    if (count == 0) return false;
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t size = count * sizeof(float);
    return pa < pb + size && pb < pa + size;
}

inline void batch(int kind, const float* input, std::size_t count, int length, int smooth,
                  float* output, gaps policy) {
    check(zarn_batch(kind, input, count, length, smooth, gap_code(policy), ZARN_SEED_VALUE,
                     Empty_Value, output));
}

// One stream of the engine, owned: copies are independent streams.
class stream_handle {
public:
    stream_handle(int kind, int length, int smooth, gaps policy) {
        check(zarn_stream_new(kind, length, smooth, gap_code(policy), ZARN_SEED_VALUE, Empty_Value, &s_));
    }
    explicit stream_handle(zarn_stream* s) noexcept : s_(s) {}
    stream_handle(const stream_handle& other) { check(zarn_stream_copy(other.s_, &s_)); }
    stream_handle(stream_handle&& other) noexcept : s_(other.s_) { other.s_ = nullptr; }
    stream_handle& operator=(stream_handle other) noexcept {
        std::swap(s_, other.s_);
        return *this;
    }
    ~stream_handle() { zarn_stream_free(s_); }

    float update(float x) {
        float out;
        check(zarn_stream_update(s_, x, &out));
        return out;
    }
    void update(const float* x, std::size_t count, float* out) {
        check(zarn_stream_update_many(s_, x, count, out));
    }
    float preview(float x) const {
        float out;
        check(zarn_stream_preview(s_, x, &out));
        return out;
    }
    void reset() { check(zarn_stream_reset(s_)); }
    zarn_stream_info info() const {
        zarn_stream_info i;
        check(zarn_stream_get_info(s_, &i));
        return i;
    }
    std::vector<unsigned char> save() const {
        std::size_t size = 0;
        check(zarn_stream_save(s_, nullptr, 0, &size));
        std::vector<unsigned char> bytes(size);
        check(zarn_stream_save(s_, bytes.data(), bytes.size(), &size));
        return bytes;
    }
    static zarn_stream* load(const void* bytes, std::size_t size, int kind) {
        zarn_stream* s = nullptr;
        check(zarn_stream_load(bytes, size, &s));
        zarn_stream_info i;
        zarn_stream_get_info(s, &i);
        if (i.kind != kind || i.seed != ZARN_SEED_VALUE || detail::bits(i.empty) != empty_bits) {
            zarn_stream_free(s);
            raise_error(state_error("zarn: the saved state is of another kind of stream"));
        }
        return s;
    }

private:
    zarn_stream* s_ = nullptr;
};

}  // namespace detail

// Batch calls into a caller's array of count floats. avg_vel's output
// must not overlap its input; avg_acc's may be the input. The default
// policy feeds gaps on as the C functions do.
inline void avg_vel(const float* input, std::size_t count, int length, int smooth, float* output,
                    gaps policy = gaps::propagate) {
    if (detail::overlap(input, output, count))
        detail::raise_error(std::invalid_argument("zarn: avg_vel output overlaps its input"));
    detail::batch(ZARN_VELOCITY, input, count, length, smooth, output, policy);
}

inline void avg_acc(const float* input, std::size_t count, int length, int smooth, float* output,
                    gaps policy = gaps::propagate) {
    if (detail::overlap(input, output, count) && input != output)
        detail::raise_error(std::invalid_argument("zarn: avg_acc output partly overlaps its input"));
    detail::batch(ZARN_ACCELERATION, input, count, length, smooth, output, policy);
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

// Both at once, the velocity computed once: velocity and acceleration into
// two arrays of count floats that overlap neither each other nor the input.
inline void avg_vel_acc(const float* input, std::size_t count, int length, int smooth,
                        float* velocity, float* acceleration, gaps policy = gaps::propagate) {
    detail::check(zarn_batch_vel_acc(input, count, length, smooth, detail::gap_code(policy),
                                     ZARN_SEED_VALUE, Empty_Value, velocity, acceleration));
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

// One indicator a bar at a time; vel_stream and acc_stream below.
template <int Kind>
class basic_stream {
public:
    // Throws std::invalid_argument for a Length outside 1 ... max_length or
    // a Smooth below 1.
    basic_stream(int length, int smooth, gaps policy = gaps::propagate)
        : s_(Kind, length, smooth, policy) {}

    // The value the batch call gives this bar of the whole series fed so
    // far, with the same bits (Empty_Value before the first value). With
    // gaps::skip a NaN returns Empty_Value and changes nothing; with
    // gaps::error it throws gap_error and changes nothing.
    float update(float x) { return s_.update(x); }

    // update() for each of x[0, count) in turn into out (which may be x);
    // under gaps::error a gap among them is refused before any is fed.
    void update(const float* x, std::size_t count, float* out) { s_.update(x, count, out); }

    // The value update(x) would give, without feeding x: a live chart's
    // forming bar. The stream is unchanged.
    float preview(float x) const { return s_.preview(x); }

    // Back to the state of a new stream.
    void reset() { s_.reset(); }

    // The state as bytes, in the one format every binding reads and writes;
    // load() makes a stream that goes on from it with the same bits.
    std::vector<unsigned char> save() const { return s_.save(); }
    static basic_stream load(const void* bytes, std::size_t size) {
        return basic_stream(detail::stream_handle::load(bytes, size, Kind));
    }
    static basic_stream load(const std::vector<unsigned char>& bytes) {
        return load(bytes.data(), bytes.size());
    }

    int length() const { return s_.info().length; }
    int smooth() const { return s_.info().smooth; }
    gaps gap_policy() const { return detail::gap_policy_of(s_.info().gaps); }
    // Updates fed, gaps included, and whether the last one gave a value.
    std::size_t count() const { return static_cast<std::size_t>(s_.info().fed); }
    bool ready() const { return s_.info().ready != 0; }

private:
    explicit basic_stream(zarn_stream* s) : s_(s) {}
    detail::stream_handle s_;
};

// Average velocity one bar at a time, in O(Length) time per bar and memory
// that grows to O(Length) as bars come: update(x) returns the value avg_vel
// gives for that bar of the whole series fed so far, with the same bits
// (Empty_Value before bar Length).
using vel_stream = basic_stream<ZARN_VELOCITY>;

// Average acceleration one bar at a time, likewise (Empty_Value up to bar
// 2 * Length).
using acc_stream = basic_stream<ZARN_ACCELERATION>;

}  // namespace ZARN_HPP_ISA
}  // namespace zarn

#if defined(__clang__)
#pragma float_control(pop)
#elif defined(__GNUC__)
#pragma GCC pop_options
#elif defined(_MSC_VER)
#pragma float_control(pop)
#endif

#endif  // ZARN_HPP
