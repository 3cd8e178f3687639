// The library as a project with its own floating-point flags built it,
// against the reference build: the golden digests, and the bits of many
// calls on awkward inputs (NaN, infinities, markers, signed zeros,
// subnormals, huge values) compared with the reference library's.
// Usage: flag_check <reference libzarn.so> <sp500-2000.csv> <sp500_digests.csv>
// This file is compiled with the project's safe flags; the library objects
// linked into it with the flags under test.
#include <zarn.h>

#include <dlfcn.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using c_function = void (*)(const float*, int, int, int, float*);

// Takes the bytes of each value from the lowest up by shifting, so the digest doesn't depend on
// the host's byte order. It works on bits, so -0 and +0 or two different NaNs give different
// digests.
std::uint64_t digest(const std::vector<float>& v) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (float f : v) {
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        for (int i = 0; i < 4; ++i) {
            h ^= (b >> (8 * i)) & 0xFFu;
            h *= 0x100000001B3u;
        }
    }
    return h;
}

// Skips the header line, then reads the fifth field of each row: four steps past a comma lead to
// its start, and the next comma ends it. Text that isn't a number leaves v at 0. A file that can't
// be opened gives an empty vector, which main refuses by its count.
std::vector<float> closes(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<float> out;
    while (std::getline(in, line)) {
        std::size_t start = 0;
        for (int field = 0; field < 4; ++field) start = line.find(',', start) + 1;
        double v = 0;
        std::from_chars(line.data() + start, line.data() + line.find(',', start), v);
        out.push_back(static_cast<float>(v));
    }
    return out;
}

// Advances the caller's state and returns its top 31 bits, as the low bits of such a generator
// repeat with short periods. The result is below 2^31, so a cast to int is never negative.
std::uint32_t next(std::uint64_t& state) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
}

float from_bits(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// A price walk with, now and then, one of the values a careless build
// treats differently.
std::vector<float> awkward(std::uint64_t& state, int n) {
    // Kept as integers, so that the sign and payload of a NaN reach the test exactly as written.
    static const std::uint32_t specials[] = {
        0x7FC00000u, 0xFFC00001u, 0x7F800001u, 0x7F800000u, 0xFF800000u, 0x80000000u, 0x00000000u,
        0x7F7FC99Eu, 0x00000001u, 0x80400000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x1F800000u};
    std::vector<float> x(static_cast<std::size_t>(n));
    float level = 100.0f;
    const bool wild = next(state) % 3 == 0;
    for (auto& v : x) {
        const std::uint32_t r = next(state);
        // r / 17 picks the entry, since r itself is known to be a multiple of 17 here. For r = 255
        // the quotient is 15, and 15 % 13 gives entry 2, 0x7F800001.
        if (wild && r % 17 == 0) {
            v = from_bits(specials[r / 17 % (sizeof specials / sizeof specials[0])]);
        } else if (r % 29 == 0) {
            v = from_bits(next(state));  // any bits at all
        } else {
            // The cast to int comes before the subtraction, which would wrap in unsigned
            // arithmetic. Steps are multiples of 1/256 up to 3.90625 either way. Special values
            // don't touch level, so the walk resumes where it was.
            level += static_cast<float>(static_cast<int>(r % 2001) - 1000) / 256.0f;
            v = level;
        }
    }
    return x;
}

}  // namespace

// Exits with 0 if all results agree, 1 if some differ and 2 if the comparison could not be made.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: flag_check <reference library> <sp500 csv> <digests csv>\n");
        return 2;
    }
    void* reference = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (reference == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    const auto ref_vel = reinterpret_cast<c_function>(dlsym(reference, "Zarn_Avg_Vel"));
    const auto ref_acc = reinterpret_cast<c_function>(dlsym(reference, "Zarn_Avg_Acc"));
    // If the lookup led back to the function linked into this program, the library would be
    // compared with itself and would pass whatever the flags did.
    if (ref_vel == nullptr || ref_acc == nullptr || ref_vel == &Zarn_Avg_Vel) {
        std::fprintf(stderr, "the reference library does not have its own entry points\n");
        return 2;
    }
    int failures = 0;

    const auto x = closes(argv[2]);
    const int n = static_cast<int>(x.size());
    std::ifstream table(argv[3]);
    std::string row;
    std::getline(table, row);
    int rows = 0;
    while (std::getline(table, row)) {
        int length = 0, smooth = 0;
        char vel_hex[17] = {}, acc_hex[17] = {};
        // The hex fields must be lower case to equal the %016llx text below; 16 digits and the
        // terminator fill the 17 bytes. Rows that don't parse are skipped and not counted.
        if (std::sscanf(row.c_str(), "%d,%d,%16[0-9a-f],%16[0-9a-f]", &length, &smooth, vel_hex,
                        acc_hex) != 4)
            continue;
        std::vector<float> vel(x.size()), acc(x.size());
        Zarn_Avg_Vel(x.data(), length, smooth, n, vel.data());
        Zarn_Avg_Acc(x.data(), length, smooth, n, acc.data());
        char got_vel[17], got_acc[17];
        std::snprintf(got_vel, sizeof got_vel, "%016llx", static_cast<unsigned long long>(digest(vel)));
        std::snprintf(got_acc, sizeof got_acc, "%016llx", static_cast<unsigned long long>(digest(acc)));
        if (std::strcmp(got_vel, vel_hex) != 0 || std::strcmp(got_acc, acc_hex) != 0) {
            // Each mismatch counts, but only the first five are printed; the random calls below go
            // on with the same counter.
            if (++failures <= 5)
                std::fprintf(stderr, "digest of Length %d, Smooth %d differs\n", length, smooth);
        }
        ++rows;
    }
    // Without this, an empty table or a truncated price file could pass with nothing compared.
    if (rows == 0 || n != 5105) {
        std::fprintf(stderr, "no digests or no prices read\n");
        return 2;
    }

    // A fixed seed makes each run repeat the same calls. All draws come from this one state, so
    // adding or moving one changes every later case.
    std::uint64_t state = 20240501;
    for (int call = 0; call < 3000; ++call) {
        const int count = static_cast<int>(next(state) % 300);
        const int length = static_cast<int>(next(state) % 24);
        // Every 50th call takes a negative Smooth, -1 to -3; the others take 1 to 30.
        const int smooth = call % 50 == 0 ? -1 - static_cast<int>(next(state) % 3)
                                          : 1 + static_cast<int>(next(state) % 30);
        const auto in = awkward(state, count);
        for (const bool acceleration : {false, true}) {
            // Both outputs start at 1.0, so an element that one library writes and the other
            // leaves alone shows up as a difference.
            std::vector<float> got(in.size(), 1.0f), want(in.size(), 1.0f);
            (acceleration ? Zarn_Avg_Acc : Zarn_Avg_Vel)(in.data(), length, smooth, count, got.data());
            (acceleration ? ref_acc : ref_vel)(in.data(), length, smooth, count, want.data());
            if (std::memcmp(got.data(), want.data(), got.size() * sizeof(float)) != 0 && ++failures <= 5)
                std::fprintf(stderr, "call %d (%s, Length %d, Smooth %d, Count %d) differs\n", call,
                             acceleration ? "acc" : "vel", length, smooth, count);
        }
    }
    if (failures != 0) {
        std::fprintf(stderr, "%d results differ from the reference\n", failures);
        return 1;
    }
    return 0;
}
