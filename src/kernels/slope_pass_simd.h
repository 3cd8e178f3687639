// The slope pass across bars, one bar per lane, for any of the vector types
// of simd_ops.h. Each lane sums its look-backs from k = 1 up exactly as the
// scalar kernel does, so its bits are the scalar kernel's. Included only by
// the kernel translation units, each with its own instruction set; the
// internal linkage keeps their copies apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels.h"
#include "series/smoothing_step.h"
#include "simd_ops.h"
#include "smoothing_chain.h"

namespace zarn::series {
namespace {

constexpr std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

// 0, read as a volatile: its value is not known at compile time.
volatile const float unseen_zero = 0.0f;

// Bars whose partial sums are kept on the stack, and look-backs whose
// quotient factors are: small enough for one page of stack together.
constexpr std::size_t bar_block = 288;
constexpr std::size_t factor_chunk = 384;
// Bars whose slopes the smoothing's lanes take at once, in the output: as
// many as the pipelines' blocks.
constexpr std::size_t chain_block = block_bars;

// The smoothing's lanes: the ops' own, or narrower ones the ops may name
// (narrower_ops), which smooth the blocks where the wide lanes cannot warm
// up, and every block where the ops ask for narrower_only.
template <class Ops>
struct narrower {
    using type = Ops;
    static constexpr bool only = true;
};
template <class Ops>
    requires requires { typename Ops::narrower_ops; }
struct narrower<Ops> {
    using type = typename Ops::narrower_ops;
    static constexpr bool only = Ops::narrower_only;
};

template <class Ops>
class slope_pass {
    using V = typename Ops::V;
    static constexpr std::size_t W = Ops::lanes;

public:
    slope_pass(const float* x, std::size_t length, const pass_plan& plan)
        : x_(x), length_(length),
          fast_last_(plan.fast ? smaller(length, static_cast<std::size_t>(max_fast_look_back)) : 0),
          plan_(plan) {}

    // Bars [lo, hi) go to y only once all of them are summed, and unless
    // the plan has y apart from what the pass reads the blocks go from the
    // newest down: y may be x.
    void run(float* y, std::size_t begin, std::size_t end) { run_to(y + begin, begin, end, !plan_.apart); }

    // run with bar j stored at out[j - begin]; from the oldest block up
    // (the order the prefetchers follow best) where out is apart from x.
    // Out of line: the registers of its callers' loops stay out of its own,
    // which on 32-bit x86 would otherwise spill the look-back's pointer.
    ZARN_NOINLINE void run_to(float* out, std::size_t begin, std::size_t end, bool newest_first) {
        bool factors_ready = false;
        const float divisor = static_cast<float>(static_cast<std::int32_t>(length_));
        // A look-back within one chunk, and out apart from x: whole groups go
        // from registers to out.
        const bool one_chunk = !newest_first && length_ >= 1 && length_ <= factor_chunk;
        constexpr std::size_t G = W * Ops::unroll;
        const std::size_t blocks = (end - begin + bar_block - 1) / bar_block;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t lo = begin + (newest_first ? blocks - 1 - b : b) * bar_block;
            const std::size_t n = smaller(bar_block, end - lo);
            float* y = out + (lo - begin);
            const std::size_t stored = one_chunk ? n / G * G : 0;
            // A zero the compiler cannot see: a loop storing the constant 0
            // it would make a call of memset, which a program's first call
            // would have the loader bind here, at the deepest point of the
            // call (about 3 KB more stack).
            const float zero = unseen_zero;
            for (std::size_t i = stored; i < n; ++i) sums_[i] = zero;
            for (std::size_t k0 = 1; k0 <= length_; k0 += factor_chunk) {
                const std::size_t k1 = smaller(length_, k0 + factor_chunk - 1);
                const std::size_t fast_end = k0 <= fast_last_ ? smaller(k1, fast_last_) : k0 - 1;
                if constexpr (Ops::has_fast_quotient) {
                    // One chunk serves the whole pass when the look-back fits in it.
                    if (fast_end >= k0 && !(factors_ready && length_ <= factor_chunk)) {
                        fill_factors(k0, fast_end);
                        factors_ready = true;
                    }
                }
                std::size_t i = 0;
                for (; i + G <= n; i += G)
                    sum_group<Ops::unroll>(lo, i, k0, fast_end, k1, one_chunk ? y + i : nullptr, divisor);
                const std::size_t rest = (n - i) / W;
                sum_rest<Ops::unroll - 1>(rest, lo, i, k0, fast_end, k1);
                for (i += rest * W; i < n; ++i) sum_bar(lo + i, i, k0, k1);
            }
            const V d = Ops::set1(divisor);
            std::size_t i = stored;
            for (; i + W <= n; i += W) Ops::store(y + i, Ops::canonical_nan(Ops::div(Ops::load(sums_ + i), d)));
            for (; i < n; ++i) y[i] = canonical_nan(sums_[i] / divisor);
        }
    }

    // The pass from the oldest bar up with the smoothing: by lanes where the
    // ops have them and Alpha suits them, else each group of bars smoothed
    // right after it is stored, the serial chain running beside the next
    // group's sums. y must not overlap x. Returns the lanes the smoothing
    // recomputed one bar at a time.
    std::size_t run_smoothing(float* y, std::size_t begin, std::size_t end, smoothing& sm) {
        using N = typename narrower<Ops>::type;
        if constexpr (lane_ops<N>) {
            constexpr bool wide = !narrower<Ops>::only;
            static_assert(!wide || (lane_ops<Ops> && N::lanes < W));
            using C = std::conditional_t<wide, Ops, N>;
            // Fewer lanes allow a longer warm-up.
            if (chain_warm_up(sm.alpha, N::lanes) != 0) {
                // Each block's slopes go to y, and its lanes smooth them
                // there while they are in the first-level cache (measured
                // faster than stepping the lanes between the next block's
                // sums); a lane that must be redone has its slopes again.
                lane_chain<C> chain(plan_.serial_chain);
                lane_chain<N> narrow_chain(plan_.serial_chain);
                for (std::size_t lo = begin; lo < end; lo += chain_block) {
                    const std::size_t hi = smaller(end, lo + chain_block);
                    run_to(y + lo, lo, hi, false);
                    const auto refill = [&](std::size_t from, std::size_t to) {
                        run_to(y + lo + from, lo + from, lo + to, false);
                    };
                    if constexpr (wide) {
                        // The wide lanes on blocks of half a chain block
                        // or more: on fewer bars their warm-ups and their
                        // serial tail outweigh them (16 lanes took 1.1
                        // times 8's time on 999 bars, 0.96 on 2047).
                        // Each chain out of line: the two inlined in one
                        // frame would take 1 KB more stack than a call may.
                        if (hi - lo >= chain_block / 2 && chain.steps_lanes(sm, hi - lo))
                            smooth_apart(chain, sm, y + lo, hi - lo, refill);
                        else
                            smooth_apart(narrow_chain, sm, y + lo, hi - lo, refill);
                    } else {
                        narrow_chain.smooth(sm, y + lo, hi - lo, refill);
                    }
                }
                return chain.fallbacks() + narrow_chain.fallbacks();
            }
        }
        run_serial_smoothing(y, begin, end, sm);
        return 0;
    }

private:
    template <class Chain, class Refill>
    ZARN_NOINLINE static void smooth_apart(Chain& chain, smoothing& sm, float* y, std::size_t n, Refill refill) {
        chain.smooth(sm, y, n, refill);
    }

    // run_smoothing without lanes. Out of line: the frame of its groups'
    // registers is not on the stack while the lanes run.
    ZARN_NOINLINE void run_serial_smoothing(float* y, std::size_t begin, std::size_t end, smoothing& sm) {
        if (length_ == 0 || length_ > factor_chunk) {
            run(y, begin, end);
            smooth_block(sm, y, begin, end);
            return;
        }
        if constexpr (Ops::has_fast_quotient) {
            if (fast_last_ > 0) fill_factors(1, fast_last_);
        }
        const float divisor = static_cast<float>(static_cast<std::int32_t>(length_));
        constexpr std::size_t G = W * Ops::unroll;
        std::size_t j = begin;
        for (; j + G <= end; j += G) {
            store_group<Ops::unroll>(y, j, divisor);
            smooth_block(sm, y, j, j + G);
        }
        for (; j + W <= end; j += W) {
            store_group<1>(y, j, divisor);
            smooth_block(sm, y, j, j + W);
        }
        for (; j < end; ++j) {
            sums_[0] = 0.0f;
            sum_bar(j, 0, 1, length_);
            y[j] = canonical_nan(sums_[0] / divisor);
        }
        smooth_block(sm, y, end - (end - begin) % W, end);
    }

    // Bars [j, j + U W) summed over every look-back (one factor chunk) and stored.
    template <std::size_t U>
    void store_group(float* y, std::size_t j, float divisor) {
        sum_group<U>(j, 0, 1, fast_last_, length_, y + j, divisor);
    }

    void fill_factors(std::size_t k0, std::size_t k_last) {
        if constexpr (Ops::has_fast_quotient) {
            for (std::size_t k = k0; k <= k_last; k += W) {
                V zh, zl;
                Ops::factors(Ops::iota(static_cast<std::int32_t>(k)), zh, zl);
                Ops::store(zh_ + (k - k0), zh);
                Ops::store(zl_ + (k - k0), zl);
            }
        }
    }

    // Look-backs [k0, fast_end] by the fast quotient, (fast_end, k1] by division.
    // The sums go on from sums_ and back there; with y, they start from 0 and
    // their quotients by divisor go to y.
    template <std::size_t U>
    ZARN_GROUP_INLINE void sum_group(std::size_t lo, std::size_t i, std::size_t k0, std::size_t fast_end,
                   std::size_t k1, float* y = nullptr, float divisor = 1.0f) {
        const float* xj = x_ + lo + i;
        V cur[U], s[U];
        for (std::size_t u = 0; u < U; ++u) {
            cur[u] = Ops::load(xj + u * W);
            s[u] = y != nullptr ? Ops::set1(0.0f) : Ops::load(sums_ + i + u * W);
        }
        std::size_t k = k0;
        if constexpr (Ops::has_fast_quotient) {
            const auto term = [&](std::size_t kk) {
                const V zh = Ops::set1(zh_[kk - k0]), zl = Ops::set1(zl_[kk - k0]);
                for (std::size_t u = 0; u < U; ++u) {
                    const V d = Ops::sub(cur[u], Ops::load(xj + u * W - kk));
                    s[u] = Ops::add(Ops::fast_quotient(d, zh, zl), s[u]);
                }
            };
#pragma GCC unroll 2
            for (; k <= fast_end; ++k) term(k);
        }
        for (; k <= k1; ++k) {
            const V kv = Ops::set1(static_cast<float>(static_cast<std::int32_t>(k)));
            for (std::size_t u = 0; u < U; ++u) {
                const V d = Ops::sub(cur[u], Ops::load(xj + u * W - k));
                s[u] = Ops::add(Ops::div(d, kv), s[u]);
            }
        }
        if (y != nullptr) {
            const V d = Ops::set1(divisor);
            for (std::size_t u = 0; u < U; ++u) Ops::store(y + u * W, Ops::canonical_nan(Ops::div(s[u], d)));
        } else {
            for (std::size_t u = 0; u < U; ++u) Ops::store(sums_ + i + u * W, s[u]);
        }
    }

    // The R whole vectors left below a whole group, as one group of R.
    template <std::size_t R>
    void sum_rest(std::size_t r, std::size_t lo, std::size_t i, std::size_t k0, std::size_t fast_end,
                  std::size_t k1) {
        if constexpr (R > 0) {
            if (r == R) sum_group<R>(lo, i, k0, fast_end, k1);
            else sum_rest<R - 1>(r, lo, i, k0, fast_end, k1);
        }
    }

    // The bars left over below a whole vector: the scalar definition.
    void sum_bar(std::size_t j, std::size_t i, std::size_t k0, std::size_t k1) {
        const float xj = x_[j];
        float s = sums_[i];
        for (std::size_t k = k0; k <= k1; ++k) {
            const float d = xj - x_[j - k];
            s = d / static_cast<float>(static_cast<std::int32_t>(k)) + s;
        }
        sums_[i] = s;
    }

    const float* x_;
    std::size_t length_;
    std::size_t fast_last_;  // look-backs 1 ... fast_last_ use the fast quotient
    pass_plan plan_;
    float sums_[bar_block];
    float zh_[factor_chunk];
    float zl_[factor_chunk];
};

}  // namespace
}  // namespace zarn::series
