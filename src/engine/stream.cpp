#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "series/avg_slope_step.h"
#include "series/smoothing_step.h"

namespace zarn::engine {

bool window::make_room() {
    if (end < capacity) return true;
    // Filling: grow geometrically up to 2n + 1 (64 at least: a short Length
    // would otherwise slide every few bars). Full: grow to that once, so
    // that a slide moves n values only every n + 1 values or more.
    const std::size_t most = 2 * n + 1 < 64 ? 64 : 2 * n + 1;
    if (capacity < most) {
        std::size_t want = capacity < 32 ? 64 : 2 * capacity;
        if (want > most) want = most;
        if (want < end + 1) want = end + 1;
        if (void* grown = std::realloc(values, want * sizeof(float))) {
            values = static_cast<float*>(grown);
            capacity = want;
            return true;
        }
        if (filled < n || capacity <= n) return false;  // nothing to slide, or no room after it
    }
    // Full: the n values kept to the front.
    std::memmove(values, values + end - n, n * sizeof(float));
    end = n;
    return true;
}

void window::clear() {
    std::free(values);
    values = nullptr;
    capacity = end = filled = 0;
}

bool window::assign(const float* v, std::size_t count) {
    clear();
    if (count == 0) return true;
    std::size_t want = count < 64 ? 64 : count;
    if (want > 2 * n + 1) want = 2 * n + 1;
    if (want < count + 1) want = count + 1;
    values = static_cast<float*>(std::malloc(want * sizeof(float)));
    if (values == nullptr) return false;
    capacity = want;
    std::memcpy(values, v, count * sizeof(float));
    end = filled = count;
    return true;
}

bool window::copy_from(const window& other) {
    n = other.n;
    return assign(other.begin(), other.filled);
}

namespace {

// The mean slope of the newest of the window's values with x after them,
// x at values[end] (make_room() first); x is not fed. Inline and scalar
// (sources.txt compiles this file with -fno-tree-vectorize): a bar's loop
// vectorised loads the newest values in vectors just after the bars before
// stored them one by one, and each such load waits for those stores to
// complete (no store-to-load forwarding), which doubled an update's time.
float slope_with(window& w, float x, std::int32_t length) {
    w.values[w.end] = x;
    return series::canonical_nan(series::avg_slope_step(w.values, w.end, length));
}

// The bar's velocity from its mean slope, through a copy of s or s itself;
// the value written (scaled, or the unscaled seed).
float smooth_slope(series::smoothing& s, float slope) {
    series::smooth_block(s, &slope, 0, 1);
    return slope;
}

// The value of the bar at index bar (bars taken before it) whose input is
// x, with the smoothing and windows of s; commit feeds it.
int step(stream_state& s, float x, float* out, bool commit) {
    const auto len = static_cast<unsigned long long>(s.length);
    const unsigned long long bar = s.taken;
    if (!s.inputs.make_room()) return fail(ZARN_E_MEMORY, "out of memory for the stream's window");
    float value = s.empty;
    bool has_value = false;
    float velocity = 0.0f;  // the smoothed, unscaled velocity of this bar
    series::smoothing smoothing = s.smoothing;
    if (bar >= len) {
        const float v = smooth_slope(smoothing, slope_with(s.inputs, x, s.length));
        velocity = series::canonical_nan(smoothing.previous);
        if (s.kind == ZARN_VELOCITY && (bar > len || s.seed == ZARN_SEED_VALUE)) {
            value = v;
            has_value = true;
        }
    }
    if (s.kind == ZARN_ACCELERATION && bar >= len) {
        if (!s.velocities.make_room())
            return fail(ZARN_E_MEMORY, "out of memory for the stream's window");
        if (bar > 2 * len) {
            const float slope = slope_with(s.velocities, velocity, s.length);
            value = series::canonical_nan(100.0f * slope);
            has_value = true;
        }
    }
    *out = value;
    if (!commit) return ZARN_OK;
    s.inputs.push(x);
    if (bar >= len) {
        s.smoothing = smoothing;
        if (s.kind == ZARN_ACCELERATION) s.velocities.push(velocity);
    }
    ++s.taken;
    s.ready = has_value;
    return ZARN_OK;
}

// A gap under the stream's policy: ZARN_OK with *out set and true in
// *handled when the bar is a skipped gap, an error under ZARN_GAPS_ERROR.
int gate(const stream_state& s, float x, float* out, bool* handled) {
    *handled = false;
    if (s.gaps == ZARN_GAPS_PROPAGATE || !is_gap(x)) return ZARN_OK;
    if (s.gaps == ZARN_GAPS_ERROR) return fail_gap(s.fed, "stream");
    *out = s.empty;
    *handled = true;
    return ZARN_OK;
}

}  // namespace

void init(stream_state& s, int kind, int length, int smooth, int gaps, int seed, float empty) {
    s.kind = kind;
    s.length = length;
    s.smooth = smooth;
    s.gaps = gaps;
    s.seed = seed;
    s.empty = empty;
    s.fed = s.taken = 0;
    s.ready = false;
    s.smoothing = series::velocity_smoothing(series::smoothing_alpha(smooth), length);
    s.inputs.clear();
    s.velocities.clear();
    s.inputs.n = s.velocities.n = static_cast<std::size_t>(length);
}

void release(stream_state& s) {
    s.inputs.clear();
    s.velocities.clear();
}

void reset(stream_state& s) { init(s, s.kind, s.length, s.smooth, s.gaps, s.seed, s.empty); }

int update(stream_state& s, float x, float* out) {
    bool handled;
    if (const int status = gate(s, x, out, &handled); status != ZARN_OK) return status;
    if (handled) {
        ++s.fed;
        s.ready = false;
        return ZARN_OK;
    }
    if (const int status = step(s, x, out, true); status != ZARN_OK) return status;
    ++s.fed;
    return ZARN_OK;
}

int update_many(stream_state& s, const float* x, std::size_t count, float* out) {
    if (s.gaps == ZARN_GAPS_ERROR) {
        const std::size_t gap = find_gap(x, count);
        if (gap < count) return fail_gap(s.fed + gap, "stream");
    }
    for (std::size_t j = 0; j < count; ++j) {
        float value = s.empty;
        if (const int status = update(s, x[j], &value); status != ZARN_OK) {
            // Out of memory part way: the bars before it are fed and written.
            return status;
        }
        out[j] = value;
    }
    return ZARN_OK;
}

int preview(stream_state& s, float x, float* out) {
    bool handled;
    if (const int status = gate(s, x, out, &handled); status != ZARN_OK || handled) return status;
    return step(s, x, out, false);
}

int copy(const stream_state& from, stream_state& to) {
    init(to, from.kind, from.length, from.smooth, from.gaps, from.seed, from.empty);
    if (!to.inputs.copy_from(from.inputs) || !to.velocities.copy_from(from.velocities)) {
        release(to);
        return fail(ZARN_E_MEMORY, "out of memory for the stream's copy");
    }
    to.fed = from.fed;
    to.taken = from.taken;
    to.ready = from.ready;
    to.smoothing = from.smoothing;
    return ZARN_OK;
}

}  // namespace zarn::engine
