// zarn.hpp in a file built with -fno-exceptions and ZARN_NO_EXCEPTIONS:
// every call compiles; an error would print its message and abort.
#include <zarn.hpp>

#include <vector>

int main() {
    const std::vector<float> x = {0, 1, 4, 9, 16, 25};
    const std::vector<float> vel = zarn::avg_vel(x, 1, 1, zarn::gaps::error);
    zarn::acc_stream stream(1, 1, zarn::gaps::skip);
    float last = 0.0f;
    for (float v : x) last = stream.update(v);
    return zarn::is_empty(vel[0]) && !zarn::is_empty(last) ? 0 : 1;
}
