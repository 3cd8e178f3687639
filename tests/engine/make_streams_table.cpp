// Writes the shared stream table (tests/data/streams.csv) to standard
// output. Every expected value comes from the batch functions of zarn.h
// over the series fed so far, never from a stream, so the table holds the
// streams to the batch's bits. Deterministic: the same table on every run.
//
// Columns: case,kind,length,smooth,gaps,seed,op,input,expected
//   op        new | update | preview | roundtrip | reset
//   input     the value fed or previewed, as 8 hex digits of its bits
//   expected  the value returned, 8 hex digits (Empty_Value is 7f7fc99e),
//             or "gap" where the call is refused as a gap (gaps=error)
// A `new` row starts a case and carries its settings; `roundtrip` saves the
// stream's state, loads it into a new stream and goes on with that one;
// `reset` starts the stream again.
#include <zarn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::uint64_t rng_state = 0x5EEDC0FFEE123457ull;
std::uint64_t next() {
    std::uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
float from_bits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}
bool is_gap(float v) { return (bits(v) & 0x7FFFFFFFu) > 0x7F800000u; }

enum gaps { propagate, skip, error };
const char* gap_names[] = {"propagate", "skip", "error"};

struct settings {
    int kind, length, smooth, gaps, seed;
};

// The value the batch gives the newest of the series.
std::uint32_t newest(const settings& c, const std::vector<float>& series) {
    const auto n = static_cast<int>(series.size());
    std::vector<float> out(series.size());
    (c.kind == 0 ? Zarn_Avg_Vel : Zarn_Avg_Acc)(series.data(), c.length, c.smooth, n, out.data());
    if (c.kind == 0 && c.seed == 1 && n - 1 == c.length) return bits(Empty_Value);
    return bits(out.back());
}

// Values for a case: a random walk, with gaps and special values where the
// case asks for them.
float value(double& level, bool with_gaps, bool specials) {
    const double u = uniform();
    if (with_gaps && u < 0.08) return from_bits(u < 0.04 ? 0x7FC00000u : 0xFFC00001u);
    if (specials && u > 0.96) {
        const float special[] = {INFINITY, -INFINITY, 1e-40f, -0.0f, Empty_Value, 3e38f, 1e-45f};
        return special[next() % 7];
    }
    level += (uniform() - 0.5) * 2.0;
    return static_cast<float>(level);
}

int case_number = 0;

void write_case(const settings& c, int bars, bool with_gaps, bool specials) {
    ++case_number;
    std::printf("%d,%s,%d,%d,%s,%s,new,,\n", case_number, c.kind == 0 ? "velocity" : "acceleration",
                c.length, c.smooth, gap_names[c.gaps], c.seed == 0 ? "value" : "empty");
    std::vector<float> taken;
    double level = 100.0 + 50.0 * uniform();
    for (int bar = 0; bar < bars; ++bar) {
        if (bar > 0 && bar % 17 == 0) std::printf("%d,,,,,,roundtrip,,\n", case_number);
        if (bar == bars * 3 / 4 && c.length % 2 == 1) {
            std::printf("%d,,,,,,reset,,\n", case_number);
            taken.clear();
        }
        const float x = value(level, with_gaps, specials);
        const bool preview = next() % 4 == 0;
        for (int pass = preview ? 0 : 1; pass < 2; ++pass) {
            const char* op = pass == 0 ? "preview" : "update";
            if (c.gaps != propagate && is_gap(x)) {
                if (c.gaps == error)
                    std::printf("%d,,,,,,%s,%08x,gap\n", case_number, op, bits(x));
                else
                    std::printf("%d,,,,,,%s,%08x,%08x\n", case_number, op, bits(x), bits(Empty_Value));
                continue;
            }
            taken.push_back(x);
            std::printf("%d,,,,,,%s,%08x,%08x\n", case_number, op, bits(x), newest(c, taken));
            if (pass == 0) taken.pop_back();
        }
    }
}

}  // namespace

int main() {
    std::printf("case,kind,length,smooth,gaps,seed,op,input,expected\n");
    const int lengths[] = {1, 2, 3, 5, 14};
    const int smooths[] = {1, 3, 9};
    for (int kind = 0; kind < 2; ++kind)
        for (int g = 0; g < 3; ++g)
            for (int li = 0; li < 5; ++li) {
                const int length = lengths[li];
                const settings c{kind, length, smooths[(li + g) % 3], g, kind == 0 && li % 2 == 1 ? 1 : 0};
                write_case(c, 3 * length + 30, g != propagate || li == 0, li == 4 || (g == 0 && li == 2));
            }
    return 0;
}
