// The modules' vsnprintf (src/wasm/format.cpp) writes what the C library's
// snprintf writes, for every conversion it has: the engine's error texts and
// the price-file reader's dates, widths, padding, truncation.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

extern "C" int zarn_wasm_vsnprintf(char* out, std::size_t size, const char* format, va_list args);

namespace {

struct result {
    std::string text;
    int count;
    bool operator==(const result&) const = default;
};

// Both formatters into a buffer of size bytes.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
std::pair<result, result> both(std::size_t size, const char* format, ...) {
    std::string ours(size, '#'), host(size, '#');
    va_list a, b;
    va_start(a, format);
    va_copy(b, a);
    const int n = zarn_wasm_vsnprintf(ours.data(), size, format, a);
    const int m = std::vsnprintf(host.data(), size, format, b);
    va_end(b);
    va_end(a);
    return {{ours, n}, {host, m}};
}

#define EXPECT_AS_HOST(...)                             \
    do {                                                \
        const auto [ours, host] = both(64, __VA_ARGS__); \
        EXPECT_EQ(ours.text, host.text) << #__VA_ARGS__; \
        EXPECT_EQ(ours.count, host.count) << #__VA_ARGS__; \
    } while (0)

TEST(WasmFormat, TheEnginesTexts) {
    EXPECT_AS_HOST("length %d is outside 1 ... %d", 0, 1073741823);
    EXPECT_AS_HOST("smooth %d is outside 1 ... %d", -2147483647 - 1, 2147483647);
    EXPECT_AS_HOST("count %zu is beyond ZARN_MAX_COUNT (2^31 - 1)", static_cast<std::size_t>(4000000000u));
    EXPECT_AS_HOST("gap (NaN) at bar %llu of the %s, refused by gaps=error", 18446744073709551615ull, "stream");
    EXPECT_AS_HOST("saved state: format version %u is newer than this engine's (%u)", 2u, 1u);
    EXPECT_AS_HOST("kernel %.64s is not in this build", "avx512-and-a-name-longer-than-sixty-four-characters-is-cut-off-here");
    EXPECT_AS_HOST("%ld %lu %hd %hhu %s", -5L, 7UL, 70000, 300, static_cast<const char*>("x"));
}

// '0' with '-' or with a precision is ignored, by rule: the cases compare
// that rule, which the compiler warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(WasmFormat, WidthsPaddingAndPrecision) {
    EXPECT_AS_HOST("%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", 2024LL, 3u, 9u, 0, 5, 59, 7);
    EXPECT_AS_HOST("%04lld", -12LL);
    EXPECT_AS_HOST("[%5d] [%-5d] [%05d] [%-05d] [%.3d] [%8.3d] [%08.3d] [%.0d]", 42, 42, -42, 42, 7, -7, 7, 0);
    EXPECT_AS_HOST("[%x] [%X] [%#x] [%#o] [%o] [%#x]", 255u, 255u, 255u, 8u, 8u, 0u);
    EXPECT_AS_HOST("[%6s] [%-6s] [%.2s] [%3c] [%-3c] [%c]", "ab", "ab", "xyz", 'b', 'c', 'd');
    EXPECT_AS_HOST("[%*d] [%-*d] [%*d] [%.*s] 100%%", 6, 12, 4, 3, -4, 5, 2, "xyz");
}
#pragma GCC diagnostic pop

TEST(WasmFormat, TruncatesAndCountsAll) {
    const auto [ours, host] = both(4, "%d and more", 123456);
    EXPECT_EQ(ours.text.c_str(), std::string("123"));
    EXPECT_EQ(ours, host);
    EXPECT_EQ(ours.count, 15);
    const auto [none, none_host] = both(0, "%s", "text");
    EXPECT_EQ(none.count, 4);
    EXPECT_EQ(none, none_host);  // nothing written, not even the terminator
}

}  // namespace
