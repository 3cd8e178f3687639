// The smoothing of a block as one chain per vector lane. The block is cut
// into one segment per lane; each lane but the first starts its chain a
// warm-up before its segment from a guess, and all lanes step side by side.
// A lane is taken as the true chain once its state has the same bits as the
// true state of the lane before it at one bar of the warm-up: the step is a
// fixed function of the state's bits and the bar's value, so from there on
// the two agree. A lane that never meets it is recomputed one bar at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel_probe.h"
#include "simd_ops.h"
#include "smoothing_step.h"

namespace zarn::series {
namespace {

// Warm-up steps at most; the states of the warm-ups are kept on the stack.
constexpr std::size_t max_warm_up = 128;

// About 10 (Smooth + 1) steps, after which a difference in the start has
// shrunk far below the last bit; 0 where |1 - Alpha| is 1 or more, and the
// chain may never forget its start.
inline std::size_t chain_warm_up(float alpha, std::size_t lanes) {
    if (!(alpha > 0.0f && alpha <= 1.0f)) return 0;
    const float steps = 20.0f / alpha;
    if (!(steps <= static_cast<float>(max_warm_up - lanes))) return 0;
    return (static_cast<std::size_t>(steps) + lanes) / lanes * lanes;
}

inline bool forced_fallback() {
#if defined(ZARN_KERNEL_PROBE)
    return probe().chain_fallback.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

inline std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// One bar at a time over v[lo, hi) into y, from the state previous; returns
// the last state. With states set, each state is also stored there.
inline float chain_serial(const smoothing& s, float previous, const float* v, float* y,
                          std::size_t lo, std::size_t hi, float* states = nullptr) {
    const float alpha = s.alpha, keep = s.keep, divisor = s.divisor;
    for (std::size_t j = lo; j < hi; ++j) {
        const float e = v[j] * alpha + keep * previous;
        previous = e;
        if (states != nullptr) states[j - lo] = e;
        y[j] = s.scale ? ((100.0f * e) / divisor) * 2.0f : e;
    }
    return previous;
}

// smooth_block of v[0, n) into y[0, n): the same bits. v and y must not
// overlap.
template <class Ops>
void smooth_lanes(smoothing& s, const float* v, float* y, std::size_t n) {
    using V = typename Ops::V;
    constexpr std::size_t W = Ops::lanes;
    if (n == 0) return;
    if (!s.seeded) {
        y[0] = s.previous = v[0];
        s.seeded = true;
        ++v, ++y, --n;
    }
    const std::size_t warm = chain_warm_up(s.alpha, W);
    // Segments of a whole number of vectors, each at least one warm-up long.
    const std::size_t seg = warm != 0 && n > warm ? (n - warm) / (W * W) * W : 0;
    if (seg < warm || seg == 0) {
        s.previous = chain_serial(s, s.previous, v, y, 0, n);
        return;
    }
    const std::size_t steps = warm + seg;
    // Lane c steps through bars c seg ... c seg + steps - 1; its segment is
    // the last seg of them (all of them for lane 0, which starts from the
    // true state). Lane c's warm-up lies at the end of lane c - 1's segment.
    float start[W], warm_states[max_warm_up * W], late_states[max_warm_up * W];
    start[0] = s.previous;
    for (std::size_t c = 1; c < W; ++c) start[c] = v[c * seg];
    V e = Ops::load(start);
    const V alpha = Ops::set1(s.alpha), keep = Ops::set1(s.keep);
    const V hundred = Ops::set1(100.0f), divisor = Ops::set1(s.divisor), two = Ops::set1(2.0f);
    for (std::size_t t = 0; t < steps; t += W) {
        V r[W];
        for (std::size_t c = 0; c < W; ++c) r[c] = Ops::load(v + c * seg + t);
        Ops::transpose(r);
        float* record = t < warm                           ? warm_states + t * W
                        : t >= seg && t < seg + warm ? late_states + (t - seg) * W
                                                           : nullptr;
        for (std::size_t i = 0; i < W; ++i) {
            e = Ops::add(Ops::mul(r[i], alpha), Ops::mul(keep, e));
            if (record != nullptr) Ops::store(record + i * W, e);
            r[i] = s.scale ? Ops::mul(Ops::div(Ops::mul(hundred, e), divisor), two) : e;
        }
        Ops::transpose(r);
        // A warm-up's stores land in the segment before, which its own lane
        // overwrites later.
        for (std::size_t c = 0; c < W; ++c) Ops::store(y + c * seg + t, r[c]);
    }
    float last[W];
    Ops::store(last, e);
    const bool force = forced_fallback();
    const auto meets = [&](std::size_t c) {
        for (std::size_t i = 0; i < warm; ++i)
            if (bits(warm_states[i * W + c]) == bits(late_states[i * W + c - 1])) return true;
        return false;
    };
    float previous = last[0];
    for (std::size_t c = 1; c < W; ++c) {
        if (!force && meets(c)) {
            previous = last[c];
            continue;
        }
        // Lane c again from the true state, and the true states of lane
        // c + 1's warm-up for its check.
        const std::size_t lo = c * seg + warm, mid = (c + 1) * seg;
        previous = chain_serial(s, previous, v, y, lo, mid);
        float states[max_warm_up];
        previous = chain_serial(s, previous, v, y, mid, mid + warm, states);
        for (std::size_t i = 0; i < warm; ++i) late_states[i * W + c] = states[i];
#if defined(ZARN_KERNEL_PROBE)
        probe().chain_fallbacks.fetch_add(1, std::memory_order_relaxed);
#endif
    }
    s.previous = chain_serial(s, previous, v, y, W * seg + warm, n);
}

}  // namespace
}  // namespace zarn::series
