// Computes the README's worked example through zarn.hpp, batch and
// streamed; exits non-zero on any difference.
#include <zarn.hpp>

#include <cstdio>
#include <vector>

int main() {
    const std::vector<float> x = {0, 1, 4, 9, 16, 25};
    const std::vector<float> want = {Empty_Value, 1, 600, 1000, 1400, 1800};
    const std::vector<float> vel = zarn::avg_vel(x, 1, 1);
    zarn::vel_stream stream(1, 1);
    for (std::size_t j = 0; j < x.size(); ++j) {
        const float streamed = stream.update(x[j]);
        if (vel[j] != want[j] || streamed != want[j]) {
            std::printf("bar %zu: batch %g, streamed %g, want %g\n", j, double(vel[j]),
                        double(streamed), double(want[j]));
            return 1;
        }
    }
    std::puts("consumer ok");
    return 0;
}
