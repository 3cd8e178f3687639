// What the GoogleTest suites add to bits.h: series compared as assertions,
// guarded buffers, and the reference data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/bits.h"

namespace zarn::test {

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
class guarded_array {
public:
    explicit guarded_array(std::size_t count, bool readable = true);
    ~guarded_array();
    guarded_array(const guarded_array&) = delete;
    guarded_array& operator=(const guarded_array&) = delete;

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

// The golden digests of both indicators on those closes, the rows of
// tests/data/sp500_digests.csv (made into sp500_digests.inc by
// tests/CMakeLists.txt).
struct golden_digest {
    int length, smooth;
    std::uint64_t vel, acc;
};

inline constexpr golden_digest sp500_goldens[] = {
#include "sp500_digests.inc"
};

}  // namespace zarn::test
