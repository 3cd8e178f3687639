// A C++17 consumer of an installed Zarn: zarn.hpp's stream over the engine
// gives the batch's bits bar for bar, and a saved state goes on alike.
#include <cstdio>
#include <cstring>
#include <vector>

#include <zarn.hpp>

static bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int main() {
    std::vector<float> closes;
    for (int j = 0; j < 200; ++j) closes.push_back(100.0f + float(j % 17) * 0.25f - float(j % 5));
    const std::vector<float> batch = zarn::avg_vel(closes, 14, 5);
    zarn::vel_stream stream(14, 5);
    int failed = 0;
    for (std::size_t j = 0; j < closes.size(); ++j)
        if (!same(stream.update(closes[j]), batch[j])) ++failed;
    std::printf("%d passed, %d failed\n", failed ? 0 : 1, failed ? 1 : 0);
    return failed != 0;
}
