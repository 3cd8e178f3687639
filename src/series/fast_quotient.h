// Where the fast quotient d / k = fma(d, zh, d * zl), zh = RN(1/k),
// zl = RN(1/k - zh), equals the division: the bounds the kernels that have
// it check their inputs against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "float_model.h"

namespace zarn::series {

// Look-backs up to this one may use the fast quotient; larger ones divide.
constexpr std::int32_t max_fast_look_back = 65535;

// The magnitudes, as bits, between which the fast quotient is exact: with
// every element +-0 or in [2^-37, 2^126] each difference is finite and 0 or
// at least 2^-60 in magnitude, where the fast quotient equals the division.
// Infinities and NaN lie above.
constexpr std::uint32_t fast_quotient_min_bits = (127u - 37u) << 23;  // 2^-37
constexpr std::uint32_t fast_quotient_max_bits = (127u + 126u) << 23;  // 2^126

// Whether every element of x[first, last) lies within those bounds. Decided
// on the bits, so a flush-to-zero mode cannot hide a subnormal.
bool fast_quotient_inputs(const float* x, std::size_t first, std::size_t last);

}  // namespace zarn::series
