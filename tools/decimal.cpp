#include "decimal.h"

#include <array>

namespace zarn::csv {
namespace {

// An unsigned integer of up to N limbs of 32 bits, least significant
// first: 64 are enough for the kept digits times the powers of five and two
// that a comparison with a binary32 midpoint needs, 8 for the table.
template <std::size_t N>
struct big_n {
    static constexpr std::size_t capacity = N;
    std::array<std::uint32_t, capacity> limb{};
    std::size_t size = 0;  // limbs in use; no leading zero limb

    constexpr void trim() {
        while (size > 0 && limb[size - 1] == 0) --size;
    }
    constexpr void multiply_add(std::uint32_t factor, std::uint32_t add) {
        std::uint64_t carry = add;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint64_t v = std::uint64_t(limb[i]) * factor + carry;
            limb[i] = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0 && size < capacity) limb[size++] = static_cast<std::uint32_t>(carry);
    }
    constexpr void multiply_pow5(std::int64_t n) {
        for (; n >= 13; n -= 13) multiply_add(1220703125u, 0);  // 5^13
        std::uint32_t f = 1;
        for (; n > 0; --n) f *= 5;
        multiply_add(f, 0);
    }
    constexpr void shift_left(std::int64_t bits) {
        if (size == 0 || bits <= 0) return;
        const auto words = static_cast<std::size_t>(bits / 32);
        const auto rest = static_cast<unsigned>(bits % 32);
        std::array<std::uint32_t, capacity> out{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint64_t v = std::uint64_t(limb[i]) << rest;
            if (i + words < capacity) out[i + words] |= static_cast<std::uint32_t>(v);
            if (i + words + 1 < capacity) out[i + words + 1] |= static_cast<std::uint32_t>(v >> 32);
        }
        n = size + words + 1;
        limb = out;
        size = n < capacity ? n : capacity;
        trim();
    }
    constexpr void shift_left_one() {
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t top = limb[i] >> 31;
            limb[i] = limb[i] << 1 | carry;
            carry = top;
        }
        if (carry != 0 && size < capacity) limb[size++] = carry;
    }
    constexpr std::size_t bit_length() const {
        if (size == 0) return 0;
        std::size_t bits = (size - 1) * 32;
        for (std::uint32_t top = limb[size - 1]; top != 0; top >>= 1) ++bits;
        return bits;
    }
    constexpr bool bit(std::size_t i) const {
        return i / 32 < size && ((limb[i / 32] >> (i % 32)) & 1u) != 0;
    }
};

using big = big_n<64>;
using small_big = big_n<8>;

template <std::size_t N>
constexpr int compare(const big_n<N>& a, const big_n<N>& b) {
    if (a.size != b.size) return a.size < b.size ? -1 : 1;
    for (std::size_t i = a.size; i-- > 0;)
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

template <std::size_t N = 64>
constexpr big_n<N> from_u64(std::uint64_t v) {
    big_n<N> b;
    b.limb[0] = static_cast<std::uint32_t>(v);
    b.limb[1] = static_cast<std::uint32_t>(v >> 32);
    b.size = 2;
    b.trim();
    return b;
}

// 5^q for q in [min_q, max_q] as p * 2^shift, p in [2^63, 2^64) the
// truncated top 64 bits: the scaled powers of ten of the fast path. Decimals
// whose leading digit lies outside 10^-46 ... 10^38 are zero or beyond the
// float range before any table is needed.
constexpr int min_q = -64, max_q = 38;
struct power {
    std::uint64_t p;
    std::int32_t shift;
};

constexpr power power_of_five(int q) {
    small_big five = from_u64<8>(1);
    five.multiply_pow5(q < 0 ? -q : q);
    const std::size_t length = five.bit_length();
    std::uint64_t top = 0;
    if (q >= 0) {
        // The top 64 bits of 5^q, truncated.
        for (std::size_t i = 0; i < 64; ++i) {
            const bool b = i < length && five.bit(length - 1 - i);
            top = top << 1 | (b ? 1u : 0u);
        }
        return {top, static_cast<std::int32_t>(length) - 64};
    }
    // floor(2^k / 5^-q) with k = 63 + length: a quotient in (2^63, 2^64),
    // one bit at a time.
    const std::size_t k = 63 + length;
    small_big remainder;
    for (std::size_t i = k + 1; i-- > 0;) {
        remainder.shift_left_one();
        if (i == k) remainder = from_u64<8>(1);
        const bool fits = compare(remainder, five) >= 0;
        if (fits) {
            // remainder -= five
            std::int64_t borrow = 0;
            for (std::size_t j = 0; j < remainder.size; ++j) {
                std::int64_t v = std::int64_t(remainder.limb[j]) - (j < five.size ? five.limb[j] : 0) - borrow;
                borrow = v < 0 ? 1 : 0;
                remainder.limb[j] = static_cast<std::uint32_t>(v + (borrow << 32));
            }
            remainder.trim();
        }
        if (i < 64) top |= std::uint64_t(fits ? 1 : 0) << i;
    }
    return {top, -static_cast<std::int32_t>(k)};
}

constexpr std::array<power, max_q - min_q + 1> make_powers() {
    std::array<power, max_q - min_q + 1> table{};
    for (int q = min_q; q <= max_q; ++q) table[static_cast<std::size_t>(q - min_q)] = power_of_five(q);
    return table;
}

constexpr auto powers = make_powers();

// 5^0 ... 5^27 fit 64 bits: those entries are exact.
static_assert(powers[0 - min_q].p == (std::uint64_t(1) << 63) && powers[0 - min_q].shift == -63);
static_assert(powers[1 - min_q].p == (std::uint64_t(5) << 61));
static_assert(powers[-1 - min_q].p == 0xCCCCCCCCCCCCCCCCull && powers[-1 - min_q].shift == -66);

struct u128 {
    std::uint64_t hi, lo;
};

u128 multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using wide = unsigned __int128;
    const wide p = static_cast<wide>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
#endif
}

// Of a non-zero v.
int leading_zeros(std::uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_clzll(v);
#else
    int n = 0;
    for (std::uint64_t bit = std::uint64_t(1) << 63; (v & bit) == 0; bit >>= 1) ++n;
    return n;
#endif
}

// The exact comparison of the decimal with (2 sig + 1) 2^e2, the midpoint
// above the float sig 2^(e2 + 1): -1, 0 or 1 (more counts as a little more).
int compare_with_midpoint(const decimal_digits& d, std::uint64_t sig, std::int64_t e2) {
    big a;
    std::size_t i = 0;
    while (i < d.count) {
        std::uint32_t chunk = 0, scale = 1;
        for (int k = 0; k < 9 && i < d.count; ++k, ++i) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(d.digits[i] - '0');
            scale *= 10;
        }
        if (a.size == 0) {
            a.limb[0] = chunk;
            a.size = chunk != 0 ? 1 : 0;
        } else {
            a.multiply_add(scale, chunk);
        }
    }
    big b = from_u64(2 * sig + 1);
    // a 10^exponent against b 2^e2: the fives to one side, then the twos.
    if (d.exponent >= 0) a.multiply_pow5(d.exponent);
    else b.multiply_pow5(-d.exponent);
    const std::int64_t twos = d.exponent - e2;
    if (twos >= 0) a.shift_left(twos);
    else b.shift_left(-twos);
    const int c = compare(a, b);
    return c == 0 && d.more ? 1 : c;
}

}  // namespace

bool decimal_to_float_bits(const decimal_digits& d, std::uint32_t& bits) {
    const std::uint32_t sign = d.negative ? 0x80000000u : 0u;
    bits = sign;
    if (d.count == 0) return true;
    // The leading digit's place: the value lies in [10^(lead - 1), 10^lead).
    const std::int64_t lead = static_cast<std::int64_t>(d.count) + d.exponent;
    if (lead > 39) return false;   // at least 10^39
    if (lead < -45) return true;   // below 10^-46: under half the smallest subnormal
    const std::size_t n = d.count < 19 ? d.count : 19;
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w = w * 10 + static_cast<std::uint64_t>(d.digits[i] - '0');
    const bool truncated = n < d.count || d.more;
    const std::int64_t q = d.exponent + static_cast<std::int64_t>(d.count - n);
    const power& pw = powers[static_cast<std::size_t>(q - min_q)];

    // w 5^q 2^q is about m 2^(e - 127), m = w p shifted to its top bit.
    u128 m = multiply(w, pw.p);
    const int lz = m.hi != 0 ? leading_zeros(m.hi) : 64 + leading_zeros(m.lo);
    if (lz >= 64) {
        m = {m.lo, 0};
        if (lz > 64) m = {m.hi << (lz - 64), 0};
    } else if (lz > 0) {
        m = {m.hi << lz | m.lo >> (64 - lz), m.lo << lz};
    }
    const std::int64_t e = 127 + pw.shift + q - lz;  // the leading bit is 2^e
    if (e > 127) return false;
    // Significant bits kept: 24 for a normal float, fewer below 2^-126.
    const std::int64_t k = e >= -126 ? 24 : e + 150;
    if (k < -1) return true;

    std::uint64_t sig = 0;
    bool up = false;
    bool decided = false;
    if (k >= 1) {
        sig = m.hi >> (64 - k);
        const bool round_bit = ((m.hi >> (63 - k)) & 1u) != 0;
        const std::uint64_t rest_hi = m.hi & ((std::uint64_t(1) << (63 - k)) - 1);
        // The exact value exceeds this one by less than 2^66 in units of m
        // (the truncated power of five), 2^71 when digits were left out,
        // nothing for an exact power and all the digits.
        const bool exact = !truncated && q >= 0 && q <= 27;
        const std::uint64_t slack_hi = exact ? 0 : truncated ? 128 : 4;
        if (rest_hi + slack_hi < (std::uint64_t(1) << (63 - k))) {
            const bool rest_zero = rest_hi == 0 && m.lo == 0;
            if (!round_bit) {
                decided = true;
            } else if (!rest_zero) {
                up = decided = true;
            } else if (exact) {
                up = (sig & 1u) != 0;
                decided = true;
            }
        }
    }
    if (!decided) {
        // The decimal against the midpoint above sig 2^(e - k + 1).
        if (k <= 0) sig = 0;
        const int c = compare_with_midpoint(d, sig, e - k);
        up = c > 0 || (c == 0 && (sig & 1u) != 0);
    }
    if (up) ++sig;
    // Biased exponent and fraction: a carry out of the fraction moves the
    // exponent on by itself.
    std::uint64_t magnitude = 0;
    if (k >= 24 && e >= -126) magnitude = (static_cast<std::uint64_t>(e + 127) << 23) + sig - (std::uint64_t(1) << 23);
    else magnitude = sig;  // subnormal: sig 2^-149
    if (magnitude >= 0x7F800000u) return false;
    bits = sign | static_cast<std::uint32_t>(magnitude);
    return true;
}

}  // namespace zarn::csv
