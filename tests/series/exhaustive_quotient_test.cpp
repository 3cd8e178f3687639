// The fast quotient equals the division for every look-back k the kernels
// give it (1 ... 65535) and every significand in [1, 2); scaling by powers
// of two carries that to every dividend the pre-pass scan admits, and the
// extreme binades 2^-60 and 2^127 are swept too, both signs. Runs on every
// core; cross builds under an emulator sweep a sample (ZARN_SWEEP_*_STEP).
#include <algorithm>
#include <atomic>
#include <bit>
#include <vector>

#include "quotient_sweep.h"
#include "dispatch/dispatch.h"
#include "support/test_support.h"

#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#include <thread>
#define ZARN_SWEEP_THREADS 1
#endif

#ifndef ZARN_SWEEP_K_STEP
#define ZARN_SWEEP_K_STEP 1
#endif
#ifndef ZARN_SWEEP_SIGNIFICAND_STEP
#define ZARN_SWEEP_SIGNIFICAND_STEP 1
#endif

namespace zarn::test {
namespace {

using mismatch_fn = std::uint64_t (*)(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t);
using quotient_fn = float (*)(std::int32_t, float);

struct fast_kernel {
    const char* name;
    mismatch_fn mismatches;
    quotient_fn quotient;
};

std::vector<fast_kernel> fast_kernels() {
    std::vector<fast_kernel> out;
    for (series::kernel k : series::available_kernels()) {
#if defined(ZARN_X86)
        if (k == series::kernel::avx2)
            out.push_back({"avx2", &quotient_mismatches_avx2, &fast_quotient_avx2});
        if (k == series::kernel::avx512)
            out.push_back({"avx512", &quotient_mismatches_avx512, &fast_quotient_avx512});
#endif
#if defined(ZARN_AARCH64)
        if (k == series::kernel::neon)
            out.push_back({"neon", &quotient_mismatches_neon, &fast_quotient_neon});
#endif
    }
    return out;
}

constexpr std::uint32_t binade(int exponent, bool negative) {
    return (negative ? 0x80000000u : 0u) | (static_cast<std::uint32_t>(exponent + 127) << 23);
}

// Mismatches for one k over the binades; the first one is swept whole.
std::uint64_t sweep_k(const fast_kernel& f, std::int32_t k) {
    constexpr std::uint32_t whole = 1u << 23, s = ZARN_SWEEP_SIGNIFICAND_STEP;
    std::uint64_t bad = f.mismatches(k, binade(0, false), whole / s, s);
    // The extremes, every 64th significand (and the last ones of each).
    for (int e : {-60, 127})
        for (bool neg : {false, true}) {
            bad += f.mismatches(k, binade(e, neg), whole / (64 * s), 64 * s);
            bad += f.mismatches(k, binade(e, neg) + whole - 8, 8, 1);
        }
    return bad;
}

TEST(FastQuotient, EqualsTheDivisionForEveryLookBackAndSignificand) {
    const auto kernels = fast_kernels();
    if (kernels.empty()) GTEST_SKIP() << "no kernel with the fast quotient on this CPU";
    std::vector<std::int32_t> ks;
    for (std::int32_t k = 1; k <= series::max_fast_look_back; k += ZARN_SWEEP_K_STEP) ks.push_back(k);
    if (ks.back() != series::max_fast_look_back) ks.push_back(series::max_fast_look_back);

    for (const auto& f : kernels) {
        std::atomic<std::size_t> next{0};
        std::atomic<std::int32_t> first_bad{0};
        std::atomic<std::uint64_t> total_bad{0};
        const auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < ks.size();) {
                const std::uint64_t bad = sweep_k(f, ks[i]);
                if (bad == 0) continue;
                total_bad += bad;
                std::int32_t none = 0;
                first_bad.compare_exchange_strong(none, ks[i]);
            }
        };
#if defined(ZARN_SWEEP_THREADS)
        std::vector<std::thread> pool(std::max(1u, std::thread::hardware_concurrency()));
        for (auto& t : pool) t = std::thread(work);
        for (auto& t : pool) t.join();
#else
        work();
#endif
        EXPECT_EQ(total_bad.load(), 0u) << f.name << ": wrong quotients, one of them by k = "
                                        << first_bad.load();
    }
}

TEST(FastQuotient, ZerosGiveTheSumOfTheDivision) {
    // -0 may come out +0 (when zl < 0); the look-back sum starts at +0, so
    // the sum is +0 either way, as with the division.
    for (const auto& f : fast_kernels())
        for (std::int32_t k = 1; k <= series::max_fast_look_back; ++k) {
            ASSERT_EQ(bits_of(f.quotient(k, 0.0f)), 0u) << f.name << " k=" << k;
            const float sum = f.quotient(k, -0.0f) + 0.0f;
            ASSERT_EQ(bits_of(sum), bits_of(-0.0f / static_cast<float>(k) + 0.0f))
                << f.name << " k=" << k;
        }
}

}  // namespace
}  // namespace zarn::test
