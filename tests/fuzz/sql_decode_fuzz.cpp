// The database extensions' decoding of price arrays (sql/common), on bytes
// from anywhere: the first byte picks the element type and whether a null
// bitmap is given, the next two the element count, then come the bitmap
// and the array's data. A decode reads no byte beyond what it was given,
// refuses data shorter than the present elements need and nothing else,
// and gives NaN for each missing element and each present one's value.
// A first byte with its top bit set instead gives the rest as a
// statement's text to the window-frame check, whose message must fit.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zarn_sql.h"

namespace {

float expected(zarn_sql_element type, const std::uint8_t* p) {
    switch (type) {
    case ZARN_SQL_FLOAT4: { float v; std::memcpy(&v, p, 4); return v; }
    case ZARN_SQL_FLOAT8: { double v; std::memcpy(&v, p, 8); return static_cast<float>(v); }
    case ZARN_SQL_INT4: { std::int32_t v; std::memcpy(&v, p, 4); return static_cast<float>(v); }
    case ZARN_SQL_INT8: { std::int64_t v; std::memcpy(&v, p, 8); return static_cast<float>(v); }
    }
    std::abort();
}

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] & 0x80) {
        // Copied, so that a read past the text shows.
        std::vector<char> sql(data + 1, data + size);
        char message[64];
        std::memset(message, 'x', sizeof message);
        const char* why = zarn_sql_check_frames(sql.data(), sql.size(), message, sizeof message);
        if (why != nullptr && (why != message || std::memchr(message, '\0', sizeof message) == nullptr))
            std::abort();
        return 0;
    }
    if (size < 3) return 0;
    const auto type = static_cast<zarn_sql_element>(data[0] % 4);
    const bool with_bitmap = (data[0] & 4) != 0;
    const std::size_t count = data[1] | static_cast<std::size_t>(data[2]) << 8;
    std::size_t at = 3;
    std::vector<std::uint8_t> bitmap;
    if (with_bitmap) {
        const std::size_t n = (count + 7) / 8;
        if (size - at < n) return 0;
        bitmap.assign(data + at, data + at + n);
        at += n;
    }
    // The data in a buffer of its own exact size.
    const std::vector<std::uint8_t> bytes(data + at, data + size);
    std::vector<float> values(count);
    const int status = zarn_sql_decode(type, bytes.data(), bytes.size(), with_bitmap ? bitmap.data() : nullptr,
                                       count, values.data());
    const std::size_t width = zarn_sql_element_size(type);
    std::size_t present = 0;
    for (std::size_t j = 0; j < count; ++j)
        if (!with_bitmap || ((bitmap[j / 8] >> (j % 8)) & 1u)) ++present;
    if ((status == 0) != (present * width <= bytes.size())) std::abort();
    if (status != 0) return 0;
    std::size_t k = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (with_bitmap && !((bitmap[j / 8] >> (j % 8)) & 1u)) {
            if (!std::isnan(values[j])) std::abort();
            continue;
        }
        if (!same(values[j], expected(type, bytes.data() + k * width))) std::abort();
        ++k;
    }
    return 0;
}
