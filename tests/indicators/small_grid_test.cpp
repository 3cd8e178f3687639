// Every small case: Length and Smooth from -3 to 20 against Count from 0 to
// 40, both functions on every path and every kernel, on arrays of exactly
// Count elements, bit for bit against the scalar kernel. Under the asan
// preset any access outside the arrays stops the test.
#include <zarn.h>

#include <cmath>
#include <span>

#include "support/call_paths.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

constexpr int max_count = 40;

std::vector<float> prices() { return random_walk(max_count, 2024, 1500.0f, 2.0f); }

// Finite values on the edges of the fast paths: huge (differences
// overflow), tiny and subnormal (quotients underflow), signed zeros and
// the marker, between ordinary prices.
std::vector<float> extremes() {
    const float values[] = {1.5f * 0x1p126f, -0x1p126f, 1e-40f, 0x1p-38f, 0.0f, -0.0f,
                            Empty_Value,      100.25f,   0x1p-37f, -3e-39f, 0x1p127f, 7.0f};
    auto x = prices();
    for (std::size_t j = 0; j < x.size(); j += 3) x[j] = values[(j / 3) % std::size(values)];
    return x;
}

// Ordinary prices that turn infinite and NaN late in the series, so that
// the early bars stay ordinary numbers.
std::vector<float> late_non_finite() {
    auto x = prices();
    x[25] = inf_value;
    x[33] = nan_value;
    x[38] = -inf_value;
    return x;
}

// Subnormal values, then values around 2^-37: quotients that underflow,
// and the smallest differences a fast quotient is exact for.
std::vector<float> tiny() {
    auto x = random_walk(max_count / 2, 8, 3e-39f, 1e-39f);
    const auto y = random_walk(max_count - x.size(), 9, 0x1p-37f, 0x1p-39f);
    x.insert(x.end(), y.begin(), y.end());
    return x;
}

struct series_kind {
    const char* name;
    std::vector<float> values;
};

const std::vector<series_kind>& inputs() {
    static const std::vector<series_kind> kinds = {
        {"prices", prices()},
        {"extremes", extremes()},
        {"tiny", tiny()},
        {"late non-finite", late_non_finite()}};
    return kinds;
}

// Compares each path with the scalar pipeline over the whole grid; stops
// reporting after a few failures, since one fault shows in many cells.
void check_grid(std::span<const call_path> paths, series::kernel k) {
    int failures = 0;
    for (const auto& kind : inputs())
        for (int count = 0; count <= max_count; ++count) {
            const std::vector<float> in(kind.values.begin(), kind.values.begin() + count);
            for (int length = -3; length <= 20; ++length)
                for (int smooth = -3; smooth <= 20; ++smooth) {
                    const auto vel = run_path(call_path::vel, series::kernel::scalar, in, length,
                                              smooth, poison_a);
                    const auto acc = run_path(call_path::acc, series::kernel::scalar, in, length,
                                              smooth, poison_a);
                    for (const call_path p : paths) {
                        const auto got = run_path(p, k, in, length, smooth, poison_b);
                        const auto& expected = is_acceleration(p) ? acc : vel;
                        const bool same = same_series(expected.output, got.output);
                        EXPECT_TRUE(same && got.input_intact)
                            << path_name(p) << " on " << series::kernel_name(k) << ", "
                            << kind.name << " L=" << length << " S=" << smooth
                            << " C=" << count << (got.input_intact ? "" : ": input changed")
                            << same_series(expected.output, got.output).message();
                        if (!(same && got.input_intact) && ++failures == 10) return;
                    }
                }
        }
}

// A kernel as a test parameter, printed by its name.
struct on_kernel {
    series::kernel k;
};
void PrintTo(const on_kernel& p, std::ostream* os) { *os << series::kernel_name(p.k); }

std::vector<on_kernel> kernels() {
    std::vector<on_kernel> v;
    for (const auto k : series::available_kernels()) v.push_back({k});
    return v;
}

class SmallGrid : public ::testing::TestWithParam<on_kernel> {};

TEST_P(SmallGrid, EveryPathMatchesScalarKernel) { check_grid(kernel_paths, GetParam().k); }

INSTANTIATE_TEST_SUITE_P(Kernels, SmallGrid, ::testing::ValuesIn(kernels()),
                         [](const auto& p) { return series::kernel_name(p.param.k); });

TEST(SmallGridExports, MatchScalarKernel) {
    check_grid(export_paths, series::kernel::scalar);
}

}  // namespace
}  // namespace zarn::test
