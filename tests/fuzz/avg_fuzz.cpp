// Differential fuzz target: decodes Length, Smooth, Count and a series from
// the input, runs both functions on every path and every kernel this CPU
// has, and on the exports, and aborts at the first bit that differs from the
// scalar kernel (NaNs included: all are 0x7FC00000). Arrays are exactly Count elements on the
// heap, so the sanitizers see any access outside them.
#include <zarn.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/call_paths.h"
#include "indicators/pipelines.h"

namespace zarn::test {
namespace {

class reader {
public:
    reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ == size_; }
    std::uint8_t u8() { return empty() ? 0 : data_[pos_++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

template <class T, std::size_t N>
T pick(const T (&table)[N], unsigned v) {
    return table[v % N];
}

// A value drawn log-uniformly below 2^bits: an octave from one byte, each
// as likely as the next (0 counting as one), and a place in it from two more.
std::int64_t log_uniform(reader& r, unsigned bits) {
    const unsigned octave = r.u8() % (bits + 1);
    if (octave == 0) return 0;
    const std::int64_t low = std::int64_t{1} << (octave - 1);
    return low + r.u16() % low;
}

// Look-backs around the vector widths, the stack block (256) and the
// quotient-factor chunk (384), the reach of the fast quotient (65535) and
// the edges of the contract.
const int special_lengths[] = {-3,     -2,     -1,    0,     1,     2,     3,     4,     5,
                               7,      8,      9,     15,    16,    17,    31,    32,    33,
                               63,     64,     65,    127,   128,   129,   255,   256,   257,
                               383,    384,    385,   511,   512,   513,   1023,  1024,  1025,
                               65532,  65533,  65534, 65535, 65536, 65537, 65538, 65539,
                               (1 << 30) - 1, 1 << 30, INT_MAX, INT_MIN, -(1 << 30), -65536};

const int special_smooths[] = {-1, 0, 1, 2, 3, 14, -2, INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1,
                               (1 << 24) - 1, 1 << 24, (1 << 24) + 1, -(1 << 24) - 1, 1 << 30};

// Vector widths, and block sizes of the kernels and the pipelines.
const int widths[] = {4, 8, 16, 32, 64, 256, 2048, 4096};

// Mostly short look-backs, log-uniformly below 512; a quarter from the
// table above (the only way past 65535, so such long ones stay rare).
int decode_length(reader& r) {
    const unsigned sel = r.u8();
    switch (sel >> 5) {
    case 0: case 1: case 2: case 3: return static_cast<int>(log_uniform(r, 9));
    case 4: case 5: return pick(special_lengths, sel & 63);
    case 6: return static_cast<int>(sel & 0x1F) - 3;
    default: return static_cast<int>(r.u32());
    }
}

int decode_smooth(reader& r) {
    const unsigned sel = r.u8();
    switch (sel >> 6) {
    case 0: return static_cast<int>(sel % 24) - 3;
    case 1: return pick(special_smooths, sel & 63);
    default: return static_cast<int>(r.u32());
    }
}

// Enough for look-backs past 65535 to complete a few bars; shorter ones
// get series up to four pipeline blocks past 2 x Length + 1.
constexpr std::int64_t max_count = 65600;
constexpr std::int64_t max_short_count = 10240;
// Look-back terms per slope pass: enough for two bars past 65535.
constexpr std::int64_t max_work = 1 << 17;

// Count from a base, 0, Length or 2 x Length + 1 (where the values start),
// give or take a few bars, a log-uniform number below 2048, or one or two
// vector or block widths; or one of the counts that touch nothing. Only a
// look-back around 65535 makes a long series.
int decode_count(reader& r, int length) {
    const unsigned sel = r.u8();
    const std::int64_t len = length;
    const std::int64_t near = static_cast<std::int64_t>(sel & 7) - 3;
    std::int64_t c = 0;
    if (sel >> 6 == 3) {
        const int non_positive[] = {0, -1, -7, INT_MIN};
        c = (sel & 0x20) ? pick(non_positive, sel) : log_uniform(r, 10);
    } else {
        const std::int64_t base = (sel >> 6 == 0) ? 0 : (sel >> 6 == 1) ? len : 2 * len + 1;
        switch ((sel >> 4) & 3) {
        case 0: c = base + near; break;
        case 1: c = base + log_uniform(r, 11); break;
        case 2: {
            const unsigned m = r.u8();
            c = base + std::int64_t{pick(widths, m)} * (1 + ((m >> 3) & 1)) + near;
            break;
        }
        default: c = base - log_uniform(r, 11);
        }
    }
    if (c < INT_MIN) c = INT_MIN;
    if (c > (len >= 65532 ? max_count : max_short_count)) c %= 1031;
    if (len > 0 && c > len && (c - len) * len > max_work)
        c = len + std::max<std::int64_t>(max_work / len, 1);
    return static_cast<int>(c);
}

// Values that decide between the fast and the exact paths: huge (2^126 on),
// tiny (below 2^-37) and subnormal, non-finite, the marker, signed zeros.
const std::uint32_t special_values[] = {
    0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x7F800001,
    0x7F7FC99E, 0x7F7FFFFF, 0xFF7FFFFF, 0x7E800000, 0xFE800000, 0x7EFFFFFF, 0x7F000000,
    0x7E7FFFFF, 0x00800000, 0x00000001, 0x807FFFFF, 0x2D000000, 0x2CFFFFFF, 0xAD000000,
    0x2D000001, 0x1F800000, 0x3F800000, 0xBF800000, 0x477FFF00, 0x47800000, 0x447A0000,
    0x00400000, 0x0D000000, 0x42C80000, 0x4B000000};

// Scales of the generated walk: ordinary prices, and walks that live among
// tiny, subnormal or huge values.
const float walk_scales[] = {1.0f, 0.01f, 100.0f, 0x1p-38f, 0x1p-130f, 0x1p-144f, 0x1p118f, 0x1p124f};

struct walk {
    float value = 1000.0f;
    float scale = 1.0f;
    std::uint32_t state = 1;

    float next_from_state() {
        state = state * 1664525u + 1013904223u;
        return step(static_cast<int>(state >> 25) - 64);
    }
    float step(int delta) { return value = value + static_cast<float>(delta) * scale; }
};

std::vector<float> decode_series(reader& r, std::size_t n, std::uint32_t seed) {
    std::vector<float> x(n);
    walk w;
    w.state = seed | 1;
    for (auto& v : x) {
        if (r.empty()) {
            v = w.next_from_state();
            continue;
        }
        const unsigned tag = r.u8();
        if (tag < 0x80) {
            v = w.step(static_cast<int>(tag) - 64);
        } else if (tag < 0xA0) {
            v = std::bit_cast<float>(pick(special_values, tag));
        } else if (tag < 0xB0) {
            v = std::bit_cast<float>(r.u32());
        } else {
            // Move the walk: a new scale and a start in that region.
            w.scale = pick(walk_scales, tag);
            w.value = w.scale * static_cast<float>((tag & 0x8) ? 1000 : -1000);
            v = w.value;
        }
    }
    return x;
}

constexpr std::uint32_t reference_poison = poison_a, kernel_poison = poison_b;

// Aborts, saying where the path's output first differs from the scalar
// kernel's, or that the call changed its input.
void check(const path_result& got, const path_result& expected, call_path p, series::kernel k,
           int length, int smooth) {
    const auto j = first_difference(expected.output, got.output);
    if (got.input_intact && !j) return;
    std::fprintf(stderr, "zarn_fuzz: %s on %s, L=%d S=%d C=%zu: ", path_name(p),
                 series::kernel_name(k), length, smooth, expected.output.size());
    if (!got.input_intact)
        std::fprintf(stderr, "the call changed its input\n");
    else
        std::fprintf(stderr, "first difference from the scalar kernel at [%zu]: %08X, not %08X\n",
                     *j, static_cast<unsigned>(bits_of(got.output[*j])),
                     static_cast<unsigned>(bits_of(expected.output[*j])));
    std::abort();
}

// Count <= 0: nothing may be touched, whether the arrays are null or empty.
void run_empty(int length, int smooth, int count) {
    const auto none = std::make_unique<float[]>(0);
    for (float* p : {static_cast<float*>(nullptr), none.get()}) {
        Zarn_Avg_Vel(p, length, smooth, count, p);
        Zarn_Avg_Acc(p, length, smooth, count, p);
        for (const auto k : series::available_kernels()) {
            indicators::avg_vel(p, length, smooth, count, p, k);
            indicators::avg_acc(p, length, smooth, count, p, nullptr, k);
            indicators::avg_acc(p, length, smooth, count, p, none.get(), k);
        }
    }
}

}  // namespace
}  // namespace zarn::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarn;
    using namespace zarn::test;
    reader r(data, size);
    const int length = decode_length(r);
    const int smooth = decode_smooth(r);
    const int count = decode_count(r, length);
    if (count <= 0) {
        run_empty(length, smooth, count);
        return 0;
    }
    std::uint32_t seed = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
    const auto in = decode_series(r, static_cast<std::size_t>(count), seed);

    const auto scalar = series::kernel::scalar;
    const auto vel = run_path(call_path::vel, scalar, in, length, smooth, reference_poison);
    const auto acc = run_path(call_path::acc, scalar, in, length, smooth, reference_poison);
    // The references too must leave their input alone.
    check(vel, vel, call_path::vel, scalar, length, smooth);
    check(acc, acc, call_path::acc, scalar, length, smooth);
    auto run = [&](call_path p, series::kernel k) {
        check(run_path(p, k, in, length, smooth, kernel_poison), is_acceleration(p) ? acc : vel,
              p, k, length, smooth);
    };
    for (const auto k : series::available_kernels())
        for (const auto p : kernel_paths)
            if (k != scalar || (p != call_path::vel && p != call_path::acc)) run(p, k);
    for (const auto p : export_paths) run(p, series::selected_kernel());
    return 0;
}
