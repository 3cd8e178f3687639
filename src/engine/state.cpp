// The saved state of a stream, version 1, all fields little-endian:
//
//   offset size
//   0      8    "ZARNSTRM"
//   8      4    u32 format version (1)
//   12     4    u32 kind (0 velocity, 1 acceleration)
//   16     4    i32 Length          20  4  i32 Smooth
//   24     4    u32 gaps            28  4  u32 seed
//   32     4    f32 empty (bits)    36  4  u32 reserved, 0
//   40     8    u64 bars fed        48  8  u64 bars taken
//   56     4    u32 ready (0 or 1)  60  4  f32 the smoothed, unscaled velocity
//   64     4    u32 n: input values kept, min(taken, Length)
//   68     4n   f32 the values, oldest first
//   then, for the acceleration: u32 m = velocities kept,
//          min(max(taken - Length, 0), Length), and 4m bytes of them
//   last   4    u32 FNV-1a 32 of every byte before it
//
// A loader takes the bytes as untrusted: every field is checked against the
// others before anything is allocated, and the sizes must add up exactly.
#include <cstring>

#include "engine.h"

namespace zarn::engine {
namespace {

// Turns a stream's state into one self-contained run of bytes and back. A cursor passed by
// reference moves through the bytes, so the put calls in save() and the get calls in load() must
// name the same fields in the same order. saved_size() gives the length save() will write. load()
// builds a separate state and replaces the caller's only when every check and allocation has
// succeeded.
constexpr unsigned char magic[8] = {'Z', 'A', 'R', 'N', 'S', 'T', 'R', 'M'};
constexpr std::uint32_t format_version = 1;
constexpr std::size_t header_size = 68;

std::uint32_t fnv1a(const unsigned char* p, std::size_t n) {
    std::uint32_t h = 0x811C9DC5u;
    for (std::size_t j = 0; j < n; ++j) {
        // The xor comes before the multiply, which wraps modulo 2^32; swapping the two would give
        // other sums and reject states already saved.
        h ^= p[j];
        h *= 0x01000193u;
    }
    return h;
}

void put32(unsigned char*& p, std::uint32_t v) {
    // Shifting fixes the byte order whatever the host's: 0x01020304 goes out as 04 03 02 01. p is
    // left just past the field.
    for (int b = 0; b < 4; ++b) *p++ = static_cast<unsigned char>(v >> (8 * b));
}
void put64(unsigned char*& p, std::uint64_t v) {
    for (int b = 0; b < 8; ++b) *p++ = static_cast<unsigned char>(v >> (8 * b));
}
std::uint32_t get32(const unsigned char*& p) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(*p++) << (8 * b);
    return v;
}
std::uint64_t get64(const unsigned char*& p) {
    std::uint64_t v = 0;
    // The cast must come before the shift: an unwidened byte would be an int, too narrow for the
    // shifts of 32 and more.
    for (int b = 0; b < 8; ++b) v |= static_cast<std::uint64_t>(*p++) << (8 * b);
    return v;
}
float as_float(std::uint32_t b) {
    float v;
    // Copies the bit pattern rather than converting the number, the inverse of series::float_bits.
    std::memcpy(&v, &b, sizeof v);
    return v;
}
void put_values(unsigned char*& p, const window& w) {
    put32(p, static_cast<std::uint32_t>(w.filled));
    const float* v = w.begin();
    for (std::size_t j = 0; j < w.filled; ++j) put32(p, series::float_bits(v[j]));
}

std::uint64_t inputs_kept(std::uint64_t taken, std::int32_t length) {
    // Needs a length already checked: a negative one would become a huge unsigned count.
    const auto n = static_cast<std::uint64_t>(length);
    return taken < n ? taken : n;
}
std::uint64_t velocities_kept(std::uint64_t taken, std::int32_t length) {
    const auto len = static_cast<std::uint64_t>(length);
    // The first Length bars give no velocity, and the early 0 keeps the subtraction from wrapping.
    // With Length 14: 14 taken gives 0, 20 gives 6, 40 gives 14.
    return taken <= len ? 0 : inputs_kept(taken - len, length);
}

// The values of a window from the bytes into a buffer of their own.
int read_values(const unsigned char*& p, std::uint64_t count, window& w) {
    const unsigned char* at = p;
    // The caller's cursor moves past the values at once while at does the reading. Nothing here
    // checks bounds, so load() compares the total size first.
    p += 4 * count;
    float* scratch = nullptr;
    if (count > 0) {
        scratch = static_cast<float*>(std::malloc(count * sizeof(float)));
        if (scratch == nullptr) return fail(ZARN_E_MEMORY, "out of memory for the saved state's values");
        for (std::uint64_t j = 0; j < count; ++j) scratch[j] = as_float(get32(at));
    }
    // assign() copies into a buffer the window owns, so scratch is freed either way. With count 0
    // scratch stays null and the window ends up empty.
    const bool ok = w.assign(scratch, count);
    std::free(scratch);
    return ok ? ZARN_OK : fail(ZARN_E_MEMORY, "out of memory for the saved state's values");
}

}  // namespace

std::size_t saved_size(const stream_state& s) {
    // The last 4 is the checksum. Length 14 with 20 bars taken: 68 + 56 + 4 = 128 bytes, and an
    // acceleration adds 4 + 24 for its 6 velocities, 152 in all.
    std::size_t n = header_size + 4 * s.inputs.filled + 4;
    if (s.kind == ZARN_ACCELERATION) n += 4 + 4 * s.velocities.filled;
    return n;
}

// out must have room for saved_size(s) bytes; no bound is checked while writing.
void save(const stream_state& s, unsigned char* out) {
    unsigned char* p = out;
    std::memcpy(p, magic, sizeof magic);
    p += sizeof magic;
    put32(p, format_version);
    put32(p, static_cast<std::uint32_t>(s.kind));
    put32(p, static_cast<std::uint32_t>(s.length));
    put32(p, static_cast<std::uint32_t>(s.smooth));
    put32(p, static_cast<std::uint32_t>(s.gaps));
    put32(p, static_cast<std::uint32_t>(s.seed));
    put32(p, series::float_bits(s.empty));
    put32(p, 0);
    put64(p, s.fed);
    put64(p, s.taken);
    put32(p, s.ready ? 1u : 0u);
    put32(p, series::float_bits(s.smoothing.previous));
    put_values(p, s.inputs);
    if (s.kind == ZARN_ACCELERATION) put_values(p, s.velocities);
    // The length p - out is taken before put32 moves p, so the sum covers all bytes but its own
    // four.
    put32(p, fnv1a(out, static_cast<std::size_t>(p - out)));
}

int load(const unsigned char* bytes, std::size_t size, stream_state& s) {
    // From here the fixed header, its input count included, and the checksum can be read without
    // running past the end.
    if (size < header_size + 4) return fail(ZARN_E_STATE, "saved state: %zu bytes, too short", size);
    if (std::memcmp(bytes, magic, sizeof magic) != 0)
        return fail(ZARN_E_STATE, "saved state: not a stream's state (no ZARNSTRM header)");
    const unsigned char* p = bytes + sizeof magic;
    const std::uint32_t version = get32(p);
    // Tested before the checksum, so a newer format is reported as such even if it ends
    // differently.
    if (version > format_version)
        return fail(ZARN_E_VERSION, "saved state: format version %u is newer than this engine's (%u)",
                    version, format_version);
    if (version == 0) return fail(ZARN_E_STATE, "saved state: format version 0");
    {
        // A cursor of its own, since get32 advances what it is given and p must stay at the kind
        // field.
        const unsigned char* end = bytes + size - 4;
        if (get32(end) != fnv1a(bytes, size - 4))
            return fail(ZARN_E_STATE, "saved state: checksum mismatch (truncated or altered)");
    }
    const auto kind = static_cast<int>(get32(p));
    const auto length = static_cast<std::int32_t>(get32(p));
    const auto smooth = static_cast<std::int32_t>(get32(p));
    const auto gaps = static_cast<int>(get32(p));
    const auto seed = static_cast<int>(get32(p));
    const float empty = as_float(get32(p));
    const std::uint32_t reserved = get32(p);
    const std::uint64_t fed = get64(p), taken = get64(p);
    const std::uint32_t ready = get32(p);
    const float previous = as_float(get32(p));
    // Has to precede the kept counts below, which convert length to unsigned.
    if (check_kind(kind) != ZARN_OK || check_settings(length, smooth, gaps, seed) != ZARN_OK)
        return fail(ZARN_E_STATE, "saved state: settings out of range (%s)", zarn_last_error());
    // A skipped gap counts in fed but not in taken, so taken can equal fed but not exceed it.
    if (reserved != 0 || ready > 1 || taken > fed)
        return fail(ZARN_E_STATE, "saved state: inconsistent header");
    const std::uint64_t n = get32(p);
    if (n != inputs_kept(taken, length))
        return fail(ZARN_E_STATE, "saved state: %llu input values for %llu bars taken",
                    static_cast<unsigned long long>(n), static_cast<unsigned long long>(taken));
    std::uint64_t m = 0;
    std::uint64_t expected = header_size + 4 * n + 4;
    if (kind == ZARN_ACCELERATION) {
        m = velocities_kept(taken, length);
        expected += 4 + 4 * m;
    }
    // With n and m derived from taken and length, this equality keeps both value reads inside the
    // buffer.
    if (expected != size)
        return fail(ZARN_E_STATE, "saved state: %zu bytes where its header needs %llu", size,
                    static_cast<unsigned long long>(expected));
    stream_state loaded;
    // Sets each window's n, which assign() uses to size its buffer, and rebuilds the smoothing
    // from the settings, so only its running value needs storing.
    init(loaded, kind, length, smooth, gaps, seed, empty);
    if (const int status = read_values(p, n, loaded.inputs); status != ZARN_OK) return status;
    if (kind == ZARN_ACCELERATION) {
        if (get32(p) != m) {
            release(loaded);
            return fail(ZARN_E_STATE, "saved state: velocity count does not match");
        }
        if (const int status = read_values(p, m, loaded.velocities); status != ZARN_OK) {
            release(loaded);
            return status;
        }
    }
    loaded.fed = fed;
    loaded.taken = taken;
    loaded.ready = ready != 0;
    loaded.smoothing.previous = previous;
    // Not stored but derived: the bar at index Length seeds the smoothing, after which taken is
    // Length + 1.
    loaded.smoothing.seeded = taken > static_cast<std::uint64_t>(length);
    // Frees the old buffers before their pointers are overwritten. The assignment copies pointers
    // only, so s now owns loaded's buffers and loaded must not be released.
    release(s);
    s = loaded;
    return ZARN_OK;
}

}  // namespace zarn::engine
