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
// chain may never forget its start. At most max_warm_up - lanes, so that a
// warm-up can grow by less than a vector to end on a whole one.
inline std::size_t chain_warm_up(float alpha, std::size_t lanes) {
    if (!(alpha > 0.0f && alpha <= 1.0f)) return 0;
    const float steps = 20.0f / alpha;
    if (!(steps <= static_cast<float>(max_warm_up - lanes))) return 0;
    return static_cast<std::size_t>(steps) + 1;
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

// The lanes side by side over warm + seg steps, each vector of steps moved
// across the lanes and back by a transpose. Lane c's states over the first
// warm steps go to warm_states, a vector per step; met gets, in lane c, all
// ones if lane c - 1 had one of them at the same bar. Returns the last states.
template <class Ops, bool Scale>
typename Ops::V lockstep(const smoothing& s, const float* v, float* y, std::size_t seg,
                         std::size_t warm, const float* start, float* warm_states,
                         typename Ops::V& met) {
    using V = typename Ops::V;
    constexpr std::size_t W = Ops::lanes;
    V e = Ops::load(start);
    met = Ops::set1(0.0f);
    const V alpha = Ops::set1(s.alpha), keep = Ops::set1(s.keep);
    const V hundred = Ops::set1(100.0f), divisor = Ops::set1(s.divisor), two = Ops::set1(2.0f);
    for (std::size_t t = 0; t < warm + seg; t += W) {
        V r[W];
        for (std::size_t c = 0; c < W; ++c) r[c] = Ops::load(v + c * seg + t);
        Ops::transpose(r);
        for (std::size_t i = 0; i < W; ++i) {
            e = Ops::add(Ops::mul(r[i], alpha), Ops::mul(keep, e));
            const std::size_t u = t + i;
            if (u < warm) Ops::store(warm_states + u * W, e);
            if (u >= seg && u - seg < warm)
                met = Ops::or_same_bits(met, Ops::shift_up(e), Ops::load(warm_states + (u - seg) * W));
            r[i] = Scale ? Ops::mul(Ops::div(Ops::mul(hundred, e), divisor), two) : e;
        }
        Ops::transpose(r);
        // A warm-up's stores land in the segment before, which its own lane
        // overwrites later.
        for (std::size_t c = 0; c < W; ++c) Ops::store(y + c * seg + t, r[c]);
    }
    return e;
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
    // Segments at least a warm-up long, and a warm-up that makes the steps
    // whole vectors: fewer than 2 W bars are left for the serial tail.
    const std::size_t least = chain_warm_up(s.alpha, W);
    const std::size_t seg = least != 0 && n >= least + W ? (n - least - (W - 1)) / W : 0;
    const std::size_t warm = least + (W - (least + seg) % W) % W;
    if (seg < warm) {
        s.previous = chain_serial(s, s.previous, v, y, 0, n);
        return;
    }
    // Lane c steps through bars c seg ... c seg + warm + seg - 1; its segment is
    // the last seg of them (all of them for lane 0, which starts from the
    // true state). Lane c's warm-up lies at the end of lane c - 1's segment.
    float start[W], warm_states[max_warm_up * W];
    start[0] = s.previous;
    for (std::size_t c = 1; c < W; ++c) start[c] = v[c * seg];
    V met_lanes;
    const V e = s.scale ? lockstep<Ops, true>(s, v, y, seg, warm, start, warm_states, met_lanes)
                        : lockstep<Ops, false>(s, v, y, seg, warm, start, warm_states, met_lanes);
    float last[W], met_bits[W];
    Ops::store(last, e);
    Ops::store(met_bits, met_lanes);
    bool met[W];
    const bool force = forced_fallback();
    for (std::size_t c = 0; c < W; ++c) met[c] = !force && bits(met_bits[c]) != 0;
    float previous = last[0];
    for (std::size_t c = 1; c < W; ++c) {
        if (met[c]) {
            previous = last[c];
            continue;
        }
        // Lane c again from the true state, and lane c + 1 checked against
        // the true states of its warm-up.
        const std::size_t lo = c * seg + warm, mid = (c + 1) * seg;
        previous = chain_serial(s, previous, v, y, lo, mid);
        float states[max_warm_up];
        previous = chain_serial(s, previous, v, y, mid, mid + warm, states);
        if (c + 1 < W && !force) {
            met[c + 1] = false;
            for (std::size_t i = 0; i < warm; ++i)
                met[c + 1] = met[c + 1] || bits(states[i]) == bits(warm_states[i * W + c + 1]);
        }
#if defined(ZARN_KERNEL_PROBE)
        probe().chain_fallbacks.fetch_add(1, std::memory_order_relaxed);
#endif
    }
    s.previous = chain_serial(s, previous, v, y, W * seg + warm, n);
}

}  // namespace
}  // namespace zarn::series
