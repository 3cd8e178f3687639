// Ratios without Google Benchmark, for targets that lack it (the 32-bit
// Windows DLL under wine): the exports against the plain algorithm built in
// this program at -O2 -fno-tree-vectorize and -O3, Count = 10^6, best of
// several calls each.
#include <zarn.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "plain.h"
#include "support/bits.h"

namespace {

template <class F>
double best_seconds(F f) {
    double best = 1e30;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; i < 3 || (i < 1000 && std::chrono::steady_clock::now() < until); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        if (d.count() < best) best = d.count();
    }
    return best;
}

}  // namespace

int main() {
    const int count = 1000000;
    const std::vector<float> x = zarn::test::random_walk(count, 2024, 1000.0f);
    std::vector<float> y(count), v(count);
    std::printf("| Length | Vel / plain -O2 | Vel / plain -O3 | Acc / plain -O2 | Acc / plain -O3 |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (int length : {1, 14, 100}) {
        using namespace zarn::bench;
        const double vel = best_seconds([&] { Zarn_Avg_Vel(x.data(), length, 3, count, y.data()); });
        const double acc = best_seconds([&] { Zarn_Avg_Acc(x.data(), length, 3, count, y.data()); });
        const double v2 = best_seconds([&] { o2::vel(x.data(), length, 3, count, y.data()); });
        const double v3 = best_seconds([&] { o3::vel(x.data(), length, 3, count, y.data()); });
        const double a2 =
            best_seconds([&] { o2::acc(x.data(), length, 3, count, y.data(), v.data()); });
        const double a3 =
            best_seconds([&] { o3::acc(x.data(), length, 3, count, y.data(), v.data()); });
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f |\n", length, v2 / vel, v3 / vel, a2 / acc,
                    a3 / acc);
    }
    return 0;
}
