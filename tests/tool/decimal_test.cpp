// The reader's decimal-to-binary32 conversion against the C library's strtof
// (correctly rounded in glibc) on millions of texts: every kind of float's
// shortest text, the exact midpoints between neighbours and texts a hair
// either side of them (where rounding is hardest), the same cut to a few
// digits, random digit strings over the whole exponent range, and the edges
// of the range. Through read_cell, as the reader takes a cell.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "csv.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

struct sweep {
    std::size_t cases = 0, wrong = 0;
    std::string first_wrong;

    void check(const std::string& text) {
        ++cases;
        float got = 0.0f;
        const csv::cell_kind kind = csv::read_cell(text, false, got);
        errno = 0;
        const float want = std::strtof(text.c_str(), nullptr);
        const bool beyond = std::isinf(want);
        const bool same = beyond ? kind == csv::cell_kind::out_of_range
                                 : kind == csv::cell_kind::number && std::memcmp(&got, &want, sizeof got) == 0;
        if (!same && wrong++ == 0) first_wrong = text;
    }
};

float from_bits(std::uint32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(CsvNumbers, RoundLikeStrtof) {
    sweep s;
    std::mt19937_64 random(20240108);
    char buffer[256];
    const auto print = [&](const char* format, int digits, double v) {
        std::snprintf(buffer, sizeof buffer, format, digits, v);
        return std::string(buffer);
    };
    // Floats of every exponent (random bits), their neighbours' midpoints.
    for (int i = 0; i < 1'000'000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        if ((bits >> 23 & 0xFF) >= 0xFE) continue;
        const float f = from_bits(bits), g = from_bits(bits + 1);
        const double mid = (static_cast<double>(f) + static_cast<double>(g)) / 2;  // exact: 25 bits
        s.check(print("%.*g", 9, static_cast<double>(f)));
        s.check(print("%.*g", static_cast<int>(random() % 9) + 1, static_cast<double>(f)));
        // The midpoint exactly (a double's digits are exact at 120), then
        // nudged by one in the 140th digit, then cut to a few digits.
        const std::string exact = print("%.*e", 120, mid);
        const std::size_t e = exact.find('e');
        s.check(exact);
        s.check(exact.substr(0, e) + "00000000000000000001" + exact.substr(e));
        s.check(print("%.*e", 25, std::nextafter(mid, 0.0)));
        s.check(print("%.*e", static_cast<int>(random() % 12) + 6, mid));
    }
    // Random digit strings: 1 to 40 digits, a point anywhere, exponents
    // from below the subnormals to beyond the largest float.
    for (int i = 0; i < 3'000'000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 40);
        char text[64];
        std::size_t n = 0;
        if (random() % 2) text[n++] = '-';
        const auto point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
        for (int k = 0; k < digits; ++k) {
            if (k == point) text[n++] = '.';
            text[n++] = static_cast<char>('0' + random() % 10);
        }
        std::snprintf(text + n, sizeof text - n, "e%d", static_cast<int>(random() % 100) - 70);
        s.check(text);
    }
    // The edges: the largest float and the midpoint to 2^128, the smallest
    // subnormal and half of it, the 24-bit integers' ties, long texts.
    for (const char* edge :
         {"3.4028234663852886e38", "3.40282356779733661637539395458142568448e38", "3.4028235677973366e38",
          "3.40282356779733661637539395458142568447e38", "1.40129846432481707092372958328991613128e-45",
          "7.00649232162408535461864791644958065640e-46", "7.0064923216240853546186479164495806564e-46",
          "7.00649232162408535461864791644958065641e-46", "16777217", "16777217.000000000000000000001", "16777219",
          "33554434", "1e-46", "1e-45", "0.000000000000000000000000000000000000000000000000001e52", "1e38", "1e39",
          "1.1754942106924410754870294448492873488270524287458933338571745305715888704756189042655023e-38"}) {
        s.check(edge);
    }
    s.check("1" + std::string(1000, '0') + "e-1000");
    s.check("0." + std::string(2000, '0') + "1e2010");
    EXPECT_EQ(s.wrong, 0u) << "first: " << s.first_wrong << " (of " << s.cases << " cases)";
}

}  // namespace
}  // namespace zarn::test
