// Computes the README's worked example through zarn.hpp, batch (vector and
// pointer overloads) and streamed, and a series with a gap under each
// policy; exits non-zero on any difference. Built as C++17 and C++20.
#include <zarn.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

int fail(const char* what, std::size_t bar, float got, float want) {
    std::printf("%s, bar %zu: %g, want %g\n", what, bar, double(got), double(want));
    return 1;
}

}  // namespace

int main() {
    const std::vector<float> x = {0, 1, 4, 9, 16, 25};
    const std::vector<float> want = {Empty_Value, 1, 600, 1000, 1400, 1800};
    const std::vector<float> vel = zarn::avg_vel(x, 1, 1);
    std::vector<float> acc(x.size());
    zarn::avg_acc(x.data(), x.size(), 1, 1, acc.data());
    zarn::vel_stream stream(1, 1);
    for (std::size_t j = 0; j < x.size(); ++j) {
        if (vel[j] != want[j]) return fail("batch", j, vel[j], want[j]);
        const float streamed = stream.update(x[j]);
        if (streamed != want[j]) return fail("streamed", j, streamed, want[j]);
    }
    if (!zarn::is_empty(acc[2]) || acc[3] != 200.0f) return fail("acceleration", 3, acc[3], 200.0f);

    // A gap at bar 2: skipped, the squares' velocity goes on around it.
    const float gap = std::nanf("");
    const std::vector<float> gapped = {0, 1, gap, 4, 9, 16, 25};
    const std::vector<float> skipped = zarn::avg_vel(gapped, 1, 1, zarn::gaps::skip);
    zarn::acc_stream acc_stream(1, 1, zarn::gaps::skip);
    for (std::size_t j = 0, k = 0; j < gapped.size(); ++j) {
        const float a = acc_stream.update(gapped[j]);
        if (j == 2) {
            if (!zarn::is_empty(skipped[j]) || !zarn::is_empty(a)) return fail("gap", j, skipped[j], Empty_Value);
            continue;
        }
        if (skipped[j] != want[k]) return fail("skipped", j, skipped[j], want[k]);
        if (k >= 3 && a != 200.0f) return fail("acc_stream", j, a, 200.0f);
        ++k;
    }
    if (!std::isnan(zarn::avg_vel(gapped, 1, 1, zarn::gaps::propagate).back())) return 1;
    try {
        zarn::avg_acc(gapped, 1, 1, zarn::gaps::error);
        std::puts("no gap_error");
        return 1;
    } catch (const zarn::gap_error& e) {
        if (e.bar() != 2) return fail("gap_error", e.bar(), 0, 2);
    }
    std::puts("consumer ok");
    return 0;
}
