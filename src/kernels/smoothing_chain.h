// The smoothing of a block as one chain per vector lane. The block is cut
// into one segment per lane; each lane but the first starts its chain a
// warm-up before its segment from a guess, and all lanes step side by side.
// A lane is taken as the true chain once its state has the same bits as the
// true state of the lane before it at one bar of the warm-up: the step is a
// fixed function of the state's bits and the bar's value, so from there on
// the two agree. Hence they agree at some bar of the warm-up exactly when
// they agree at its last, and only that bar's states are compared (a lane
// keeps one state, not one per bar). A lane that never meets it is
// recomputed one bar at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "series/smoothing_step.h"
#include "simd_ops.h"

namespace zarn::series {
namespace {

// An ops struct with what the lanes need: a multiply, a transpose of one
// vector per lane, a shift by one lane and a bitwise compare. Kernels
// whose ops lack them smooth one bar at a time.
template <class Ops>
concept lane_ops = requires(typename Ops::V v, typename Ops::V (&r)[Ops::lanes]) {
    Ops::mul(v, v);
    Ops::transpose(r);
    Ops::shift_up(v);
    Ops::or_same_bits(v, v, v);
};

// Warm-up steps at most: beyond it (Smooth above 11) the lanes' repeated
// steps would outweigh what they save, and the chain runs serially.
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

inline std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// One bar at a time over v[lo, hi) into y, from the state previous; returns
// the last state.
inline float chain_serial(const smoothing& s, float previous, const float* v, float* y,
                          std::size_t lo, std::size_t hi) {
    const float alpha = s.alpha, keep = s.keep, divisor = s.divisor;
    for (std::size_t j = lo; j < hi; ++j) {
        const float e = no_contract(v[j] * alpha) + no_contract(keep * previous);
        previous = e;
        y[j] = canonical_nan(s.scale ? ((100.0f * e) / divisor) * 2.0f : e);
    }
    return previous;
}

// smooth_block of y[0, n) in place, the same bits. The lanes overwrite
// slopes that a lane found wrong would need again: refill(first, last)
// recomputes y[first, last) for it.
template <class Ops>
class lane_chain {
    using V = typename Ops::V;
    static constexpr std::size_t W = Ops::lanes;

public:
    // serial: every lane recomputed, as if none met the true chain.
    explicit lane_chain(bool serial) : serial_(serial) {}

    // Lanes recomputed one bar at a time so far.
    std::size_t fallbacks() const { return fallbacks_; }

    // Whether smooth(s, y, n, ...) steps lanes, rather than running the
    // chain one bar at a time.
    static bool steps_lanes(const smoothing& s, std::size_t n) {
        return n != 0 && shape_of(s.alpha, s.seeded ? n : n - 1).lanes();
    }

    template <class Refill>
    void smooth(smoothing& s, float* y, std::size_t n, Refill refill) {
        if (n == 0) return;
        std::size_t shift = 0;
        if (!s.seeded) {
            // The seed as the slope pass stored it, every NaN already made one.
            s.previous = y[0];
            s.seeded = true;
            ++y, --n, shift = 1;
        }
        const float* v = y;
        const shape sh = shape_of(s.alpha, n);
        seg_ = sh.seg, warm_ = sh.warm;
        if (!sh.lanes()) {
            s.previous = chain_serial(s, s.previous, v, y, 0, n);
            return;
        }
        s_ = &s, v_ = v, y_ = y;
        // Lane c steps through bars c seg ... c seg + warm + seg - 1; its
        // segment is the last seg of them (all of them for lane 0, which
        // starts from the true state). Lane c's warm-up lies at the end of
        // lane c - 1's segment. The others start from their first bar's value.
        float first[W];
        first[0] = s.previous;
        for (std::size_t c = 1; c < W; ++c) first[c] = v[c * seg_];
        // The states in registers while the lanes step, in the members after.
        V e = Ops::load(first), warmed = e;
        for (std::size_t t = 0; t < warm_ + seg_; t += W) {
            if (s.scale) step_lanes<true>(e, warmed, t);
            else step_lanes<false>(e, warmed, t);
        }
        e_ = e, warm_last_ = warmed;
        s.previous = settle(n, [&](std::size_t from, std::size_t to) { refill(from + shift, to + shift); });
    }

private:
    // Segments at least a warm-up long, and a warm-up that makes the steps
    // whole vectors: fewer than 2 W bars are left for the serial tail. Lanes
    // only where a segment holds a warm-up.
    struct shape {
        std::size_t seg, warm;
        bool lanes() const { return seg != 0 && seg >= warm; }
    };
    static shape shape_of(float alpha, std::size_t n) {
        const std::size_t least = chain_warm_up(alpha, W);
        const std::size_t seg = least != 0 && n >= least + W ? (n - least - (W - 1)) / W : 0;
        return {seg, least + (W - (least + seg) % W) % W};
    }

    // The lanes that did not meet the true chain redone, then the tail;
    // returns the last state.
    template <class Refill>
    float settle(std::size_t n, Refill refill) {
        // The last step was lane c - 1's at lane c's last warm-up bar.
        float last[W], warmed[W], met_bits[W];
        Ops::store(last, e_);
        Ops::store(warmed, warm_last_);
        Ops::store(met_bits, Ops::or_same_bits(Ops::set1(0.0f), Ops::shift_up(e_), warm_last_));
        bool met[W];
        const bool force = serial_;
        for (std::size_t c = 0; c < W; ++c) met[c] = !force && bits(met_bits[c]) != 0;
        const smoothing& s = *s_;
        float previous = last[0];
        for (std::size_t c = 1; c < W; ++c) {
            if (met[c]) {
                previous = last[c];
                continue;
            }
            // Lane c again from the true state, and lane c + 1 checked
            // against the true state at the end of its warm-up.
            const std::size_t lo = c * seg_ + warm_, mid = (c + 1) * seg_;
            refill(lo, mid + warm_);  // lane c's segment holds its results
            previous = chain_serial(s, previous, v_, y_, lo, mid + warm_);
            if (c + 1 < W && !force) met[c + 1] = bits(previous) == bits(warmed[c + 1]);
            ++fallbacks_;
        }
        return chain_serial(s, previous, v_, y_, W * seg_ + warm_, n);
    }

    // Steps t ... t + W - 1 of every lane from the states e: a vector of
    // each lane's bars moved across the lanes and back by a transpose. The
    // state after the warm-up's last step goes to warmed.
    template <bool Scale>
    void step_lanes(V& e, V& warmed, std::size_t t) {
        const smoothing& s = *s_;
        const V alpha = Ops::set1(s.alpha), keep = Ops::set1(s.keep);
        const V hundred = Ops::set1(100.0f), divisor = Ops::set1(s.divisor), two = Ops::set1(2.0f);
        V r[W];
        for (std::size_t c = 0; c < W; ++c) r[c] = Ops::load(v_ + c * seg_ + t);
        Ops::transpose(r);
        const std::size_t warm = warm_;
        for (std::size_t i = 0; i < W; ++i) {
            e = Ops::add(Ops::no_contract(Ops::mul(r[i], alpha)), Ops::no_contract(Ops::mul(keep, e)));
            if (t + i + 1 == warm) warmed = e;
            r[i] = Ops::canonical_nan(Scale ? Ops::mul(Ops::div(Ops::mul(hundred, e), divisor), two) : e);
        }
        Ops::transpose(r);
        // A lane's warm-up lies in the segment before, whose lane reads it
        // later: only lane 0, which has no warm-up, stores its first bars.
        Ops::store(y_ + t, r[0]);
        for (std::size_t c = 1; c < W; ++c) {
            if (t >= warm) {
                Ops::store(y_ + c * seg_ + t, r[c]);
            } else if (t + W > warm) {
                float row[W];
                Ops::store(row, r[c]);
                // A whole vector's loop with a condition: unrolled, never a
                // call of memcpy (which a lazily bound symbol makes deep).
                for (std::size_t i = 0; i < W; ++i)
                    if (t + i >= warm) y_[c * seg_ + t + i] = row[i];
            }
        }
    }

    const smoothing* s_ = nullptr;
    const float* v_ = nullptr;
    float* y_ = nullptr;
    std::size_t seg_ = 0, warm_ = 0;
    bool serial_;
    std::size_t fallbacks_ = 0;
    V e_{}, warm_last_{};  // set by smooth() and at the warm-up's last step; zero before
};

}  // namespace
}  // namespace zarn::series
