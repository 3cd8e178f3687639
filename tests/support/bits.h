// Bit-level helpers free of GoogleTest, for the gtest suites, the fuzz
// target, the Windows host test and the benchmark: bits, poisoned buffers,
// comparison, digests and seeded random walks.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zarn::test {

inline std::uint32_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }
inline float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

inline const float nan_value = std::numeric_limits<float>::quiet_NaN();
inline const float inf_value = std::numeric_limits<float>::infinity();

// Neither a result of any case nor the marker, and not a NaN (a NaN would
// pass for an expected NaN): finite values a test can tell from its output.
constexpr std::uint32_t poison_a = 0xDEADBEEFu;
constexpr std::uint32_t poison_b = 0x0BADF00Du;

inline std::vector<float> poisoned(std::size_t n, std::uint32_t pattern = poison_a) {
    return std::vector<float>(n, from_bits(pattern));
}

// Same bits: every NaN the functions write is 0x7FC00000, so a NaN with
// another sign or payload is a difference too.
inline bool same_value(float a, float b) { return bits_of(a) == bits_of(b); }

// First index whose values differ; with sizes apart, the shorter size.
inline std::optional<std::size_t> first_difference(const float* expected, std::size_t expected_n,
                                                   const float* actual, std::size_t actual_n) {
    const std::size_t n = expected_n < actual_n ? expected_n : actual_n;
    if (n > 0 && std::memcmp(expected, actual, n * sizeof(float)) != 0)
        for (std::size_t j = 0; j < n; ++j)
            if (!same_value(expected[j], actual[j])) return j;
    if (expected_n != actual_n) return n;
    return std::nullopt;
}

inline std::optional<std::size_t> first_difference(const std::vector<float>& expected,
                                                   const std::vector<float>& actual) {
    return first_difference(expected.data(), expected.size(), actual.data(), actual.size());
}

// "[j] expected <bits> (<value>), got <bits> (<value>)".
inline std::string describe_difference(std::size_t j, float expected, float actual) {
    char line[128];
    std::snprintf(line, sizeof line, "[%zu] expected %08X (%.9g), got %08X (%.9g)", j,
                  static_cast<unsigned>(bits_of(expected)), static_cast<double>(expected),
                  static_cast<unsigned>(bits_of(actual)), static_cast<double>(actual));
    return line;
}

// FNV-1a over the little-endian bits of each value.
inline std::uint64_t digest(const float* v, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t b = bits_of(v[j]);
        for (int byte = 0; byte < 4; ++byte) {
            h ^= (b >> (8 * byte)) & 0xFFu;
            h *= 0x100000001b3u;
        }
    }
    return h;
}

// n prices from start, each step a multiple of step / 1024 in [-step, step].
// Built from the generator's raw bits, which the standard fixes (its
// distributions it does not): the same series with any standard library.
inline void random_walk(float* x, std::size_t n, std::uint32_t seed, float start = 100.0f,
                        float step = 1.0f) {
    std::mt19937 rng(seed);
    float price = start;
    for (std::size_t j = 0; j < n; ++j) {
        const auto k = static_cast<std::int32_t>(rng() % 2049u) - 1024;
        price += step * (static_cast<float>(k) / 1024.0f);
        x[j] = price;
    }
}

inline std::vector<float> random_walk(std::size_t n, std::uint32_t seed, float start = 100.0f,
                                      float step = 1.0f) {
    std::vector<float> x(n);
    random_walk(x.data(), n, seed, start, step);
    return x;
}

}  // namespace zarn::test
