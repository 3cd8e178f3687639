// Helpers shared by the tests: bit comparison, poisoned and guarded
// buffers, and the reference data.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Same bits, or both NaN (NaN payloads are not part of the result).
inline bool same_value(float a, float b) {
    return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult same_series(const std::vector<float>& expected,
                                       const float* actual, std::size_t n);
inline ::testing::AssertionResult same_series(const std::vector<float>& expected,
                                              const std::vector<float>& actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "sizes differ: " << expected.size() << " vs " << actual.size();
    return same_series(expected, actual.data(), actual.size());
}

// An array of exactly `count` floats between two inaccessible pages, its
// last element right below the upper one: any access outside it faults.
// With readable = false the elements themselves are inaccessible too.
class GuardedArray {
public:
    explicit GuardedArray(std::size_t count, bool readable = true);
    ~GuardedArray();
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;

    float* data() const { return data_; }
    std::size_t size() const { return count_; }

private:
    void* base_ = nullptr;
    std::size_t mapped_ = 0;
    float* data_ = nullptr;
    std::size_t count_ = 0;
};

// Closing prices of the S&P 500 reference series, rounded to binary32;
// empty when the shared data folder is absent.
std::optional<std::vector<float>> sp500_closes();

// FNV-1a over the little-endian bits of each value, NaNs made canonical.
std::uint64_t digest(const float* v, std::size_t n);

}  // namespace zarn::test
