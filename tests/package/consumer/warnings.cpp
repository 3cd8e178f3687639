// Every part of zarn.hpp instantiated, for the strictest warnings a user
// may build with (-Wfloat-equal, -Wconversion, -Wshadow, -Wpedantic); the
// file makes no float comparison of its own.
#include <zarn.hpp>

#include <vector>

int main() {
    std::vector<float> x = {0, 1, 4, 9, 16, 25};
    std::vector<float> out(x.size());
    auto vel = zarn::avg_vel(x, 1, 1, zarn::gaps::skip);
    auto acc = zarn::avg_acc(x, 1, 1, zarn::gaps::error);
    zarn::avg_vel(x.data(), x.size(), 1, 1, out.data());
    zarn::avg_acc(x.data(), x.size(), 1, 1, x.data(), zarn::gaps::propagate);
#ifdef __cpp_lib_span
    zarn::avg_vel(std::span<const float>(vel), 1, 1, std::span<float>(out));
    zarn::empty_to_nan(std::span<float>(out));
#endif
    zarn::empty_to_nan(acc);
    zarn::vel_stream vs(2, 3);
    zarn::acc_stream as(2, 3, zarn::gaps::skip);
    int empty = 0;
    for (float v : vel) empty += zarn::is_empty(vs.update(v)) + zarn::is_empty(as.update(v));
    vs.reset();
    as.reset();
    return empty > 0 && zarn::first_acc_index(2) == 5 ? 0 : 1;
}
