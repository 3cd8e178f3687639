// Compiled plainly, linked after the AVX2 file: the program takes the plain
// path on a CPU without AVX2, which must never run the AVX2 file's copy of
// zarn.hpp's functions. Exits 0 when the stream gives the batch's bits.
#include <zarn.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

void streamed_fast(const float* x, std::size_t n, float* out);

int main(int argc, char**) {
    std::vector<float> x(300);
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = 100.0f + static_cast<float>(j % 13) * 0.75f;
    std::vector<float> out(x.size());
    if (argc > 5) {
        streamed_fast(x.data(), x.size(), out.data());  // never taken here: the AVX2 path
    } else {
        zarn::vel_stream s(14, 3);
        for (std::size_t j = 0; j < x.size(); ++j) out[j] = s.update(x[j]);
    }
    const std::vector<float> want = zarn::avg_vel(x, 14, 3);
    if (std::memcmp(out.data(), want.data(), want.size() * sizeof(float)) != 0) {
        std::puts("the stream differs from the batch");
        return 1;
    }
    return 0;
}
