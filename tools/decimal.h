// Decimal text to binary32, rounded to nearest (ties to even) from the exact
// decimal value, in integer arithmetic only: the same bits on every target,
// whatever the floating-point environment, and no need of a library's
// from_chars<float> (which the wasm C++ library lacks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn::csv {

// A decimal number: digits[0, count) (no leading zero; count 0 for zero)
// times 10^exponent, with more set when non-zero digits after them were
// left out.
struct decimal_digits {
    const char* digits = nullptr;
    std::size_t count = 0;
    std::int64_t exponent = 0;
    bool negative = false;
    bool more = false;
};

// How many significant digits a caller needs to keep: beyond them, only
// whether any other is non-zero (more) can change the nearest float.
inline constexpr std::size_t kept_digits = 200;

// The nearest binary32 to d in bits; false when it rounds beyond the
// largest finite float (a magnitude below half the smallest subnormal
// rounds to a signed zero).
bool decimal_to_float_bits(const decimal_digits& d, std::uint32_t& bits);

}  // namespace zarn::csv
