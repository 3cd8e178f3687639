// Linked with -Ofast: the compiler's start-up code sets flush-to-zero and
// denormals-are-zero before main. The engine's calls still give the golden
// digests; exits 0 when every row matches.
#include <zarn_engine.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "support/test_support.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {
struct golden {
    int length, smooth;
    std::uint64_t vel, acc;
};
const golden goldens[] = {
#include "sp500_digests.inc"
};
}  // namespace

int main() {
    const auto closes = zarn::test::sp500_closes();
    if (!closes) {
        std::puts("no reference data");
        return 1;
    }
    const std::size_t n = closes->size();
    int wrong = 0;
    for (const golden& g : goldens) {
        if (g.length < 1 || g.smooth < 1) continue;  // the engine refuses those
        std::vector<float> v(n), a(n);
        zarn_batch_vel_acc(closes->data(), n, g.length, g.smooth, ZARN_GAPS_PROPAGATE,
                           ZARN_SEED_VALUE, Empty_Value, v.data(), a.data());
        if (zarn::test::digest(v.data(), n) != g.vel || zarn::test::digest(a.data(), n) != g.acc) {
            std::printf("length %d smooth %d differs\n", g.length, g.smooth);
            ++wrong;
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    // Subnormal steps, which flush-to-zero would change: the engine's bits
    // are those of the C function in the default mode.
    const unsigned start = _mm_getcsr();
    if ((start & 0x8040u) != 0x8040u) {
        std::printf("MXCSR %#x: the -Ofast start-up code did not set FTZ and DAZ\n", start);
        return 1;
    }
    std::vector<float> x(400), engine(400), plain(400);
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = static_cast<float>(j % 5) * 3e-39f;
    zarn_batch(ZARN_VELOCITY, x.data(), x.size(), 4, 3, ZARN_GAPS_PROPAGATE, ZARN_SEED_VALUE,
               Empty_Value, engine.data());
    _mm_setcsr(start & ~0x8040u);
    Zarn_Avg_Vel(x.data(), 4, 3, static_cast<int>(x.size()), plain.data());
    _mm_setcsr(start);
    if (zarn::test::digest(engine.data(), x.size()) != zarn::test::digest(plain.data(), x.size())) {
        std::puts("subnormal series differs under the -Ofast start-up mode");
        ++wrong;
    }
#endif
    return wrong == 0 ? 0 : 1;
}
