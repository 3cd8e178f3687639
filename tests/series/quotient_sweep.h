// The fast quotient of the kernels, swept over many dividends at once, for
// the exhaustive test. One implementation per instruction set that has it.
#pragma once

#include <cstdint>

namespace zarn::test {

// How many of the `count` dividends with bits first, first + step, ...
// (count a multiple of 8) have a fast quotient by k other than d / k.
std::uint64_t quotient_mismatches_avx2(std::int32_t k, std::uint32_t first, std::uint32_t count,
                                       std::uint32_t step);
std::uint64_t quotient_mismatches_avx512(std::int32_t k, std::uint32_t first, std::uint32_t count,
                                         std::uint32_t step);
std::uint64_t quotient_mismatches_neon(std::int32_t k, std::uint32_t first, std::uint32_t count,
                                       std::uint32_t step);

// The fast quotient of one dividend.
float fast_quotient_avx2(std::int32_t k, float d);
float fast_quotient_avx512(std::int32_t k, float d);
float fast_quotient_neon(std::int32_t k, float d);

}  // namespace zarn::test
