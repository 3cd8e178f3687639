/*
 * Scans in chunks, gathering failures without a branch per element and leaving early only between
 * chunks.
 */
#include <cstring>

#include "fast_quotient.h"

namespace zarn::series {

bool fast_quotient_inputs(const float* x, std::size_t first, std::size_t last) {
    constexpr std::uint32_t lo = fast_quotient_min_bits, hi = fast_quotient_max_bits;
    constexpr std::size_t chunk = 256;
    for (std::size_t i = first; i < last;) {
        const std::size_t stop = last - i < chunk ? last : i + chunk;
        std::uint32_t bad = 0;
        for (; i < stop; ++i) {
            std::uint32_t b;
            std::memcpy(&b, x + i, sizeof b);
            const std::uint32_t a = b & 0x7FFFFFFFu;
            // Below lo the unsigned subtraction wraps to a huge value, so one comparison tests
            // both ends; zero of either sign passes separately.
            bad |= static_cast<std::uint32_t>(a != 0) & static_cast<std::uint32_t>(a - lo > hi - lo);
        }
        if (bad != 0) return false;
    }
    return true;
}

}  // namespace zarn::series
