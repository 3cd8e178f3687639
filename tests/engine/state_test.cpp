// Saved states: a round trip goes on with the same bits, a copy is
// independent, and bytes that are not a whole, current state are refused.
#include <zarn_engine.h>

#include <vector>

#include "support/test_support.h"

namespace zarn::test {
namespace {

// Saves twice: a null buffer with zero capacity asks for the size, then a buffer of just that size
// is filled. The stream stays the caller's to free.
std::vector<unsigned char> saved(zarn_stream* s) {
    size_t size = 0;
    EXPECT_EQ(zarn_stream_save(s, nullptr, 0, &size), ZARN_OK);
    std::vector<unsigned char> bytes(size);
    EXPECT_EQ(zarn_stream_save(s, bytes.data(), size, &size), ZARN_OK);
    return bytes;
}

// Smooth and the walk's last argument are fixed, so two calls with the same arguments give streams
// with the same past, which ACopyIsIndependent relies on. The caller frees the result.
zarn_stream* fed(int kind, int length, std::size_t bars) {
    zarn_stream* s = nullptr;
    EXPECT_EQ(zarn_stream_new(kind, length, 4, ZARN_GAPS_SKIP, ZARN_SEED_EMPTY, nan_value, &s), ZARN_OK);
    std::vector<float> x(bars), out(bars);
    random_walk(x.data(), bars, 21);
    EXPECT_EQ(zarn_stream_update_many(s, x.data(), bars, out.data()), ZARN_OK);
    return s;
}

// Feeds the same bars to both streams; whether every value agrees.
bool same_future(zarn_stream* a, zarn_stream* b) {
    // Both streams move on by 300 bars here, so a state to be saved or compared must be taken
    // before the call.
    std::vector<float> x(300), ya(300), yb(300);
    random_walk(x.data(), x.size(), 99);
    zarn_stream_update_many(a, x.data(), x.size(), ya.data());
    zarn_stream_update_many(b, x.data(), x.size(), yb.data());
    return same_series(ya, yb);
}

TEST(SavedState, RoundTripAndCopyGoOnWithTheSameBits) {
    for (int kind : {ZARN_VELOCITY, ZARN_ACCELERATION})
        for (std::size_t bars : {0u, 3u, 7u, 8u, 500u}) {  // before, at and past the first value
            zarn_stream* s = fed(kind, 3, bars);
            const auto bytes = saved(s);
            zarn_stream *loaded = nullptr, *copied = nullptr;
            ASSERT_EQ(zarn_stream_load(bytes.data(), bytes.size(), &loaded), ZARN_OK) << zarn_last_error();
            ASSERT_EQ(zarn_stream_copy(s, &copied), ZARN_OK);
            // Has to come before same_future, which moves both streams on and would make the saved
            // bytes out of date.
            EXPECT_EQ(saved(loaded), bytes);
            EXPECT_TRUE(same_future(s, loaded)) << kind << " " << bars;
            zarn_stream_free(s);
            zarn_stream_free(loaded);
            zarn_stream_free(copied);
        }
}

TEST(SavedState, RefusesTruncatedAlteredForeignAndNewerBytes) {
    zarn_stream* s = fed(ZARN_ACCELERATION, 5, 40);
    const auto bytes = saved(s);
    zarn_stream* out = nullptr;
    // Tries each proper prefix, from no bytes to one short of the whole; out must stay null, as a
    // stream made here would never be freed.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_EQ(zarn_stream_load(bytes.data(), n, &out), ZARN_E_STATE) << n;
        EXPECT_EQ(out, nullptr);
    }
    for (std::size_t j = 0; j < bytes.size(); ++j) {
        auto altered = bytes;
        // Flips one bit of one byte per pass. Either status will do, since a flip in the version
        // may read as another version rather than as damage.
        altered[j] ^= 0x10;
        const int status = zarn_stream_load(altered.data(), altered.size(), &out);
        EXPECT_TRUE(status == ZARN_E_STATE || status == ZARN_E_VERSION) << j;
        EXPECT_EQ(out, nullptr);
    }
    auto newer = bytes;
    // The other bytes stay as saved, so the version error must win over any complaint about
    // altered content.
    newer[8] = 2;
    EXPECT_EQ(zarn_stream_load(newer.data(), newer.size(), &out), ZARN_E_VERSION);
    EXPECT_NE(std::string(zarn_last_error()).find("newer"), std::string::npos);
    const std::string foreign = "PK\x03\x04 certainly not a stream's state, though long enough to be";
    EXPECT_EQ(zarn_stream_load(foreign.data(), foreign.size(), &out), ZARN_E_STATE);
    size_t size = 0;
    // One byte too small: the save is refused, yet size must still report the full need.
    std::vector<unsigned char> small(bytes.size() - 1);
    EXPECT_EQ(zarn_stream_save(s, small.data(), small.size(), &size), ZARN_E_ARGUMENT);
    EXPECT_EQ(size, bytes.size());
    zarn_stream_free(s);
}

TEST(SavedState, ACopyIsIndependent) {
    zarn_stream* s = fed(ZARN_VELOCITY, 4, 100);
    zarn_stream* c = nullptr;
    ASSERT_EQ(zarn_stream_copy(s, &c), ZARN_OK);
    // Fed the same 100 bars, twin stands for the state s had when copied; s itself changes below
    // and can't be the reference.
    zarn_stream* twin = fed(ZARN_VELOCITY, 4, 100);
    float v;
    for (int j = 0; j < 50; ++j) zarn_stream_update(s, 1e6f, &v);  // the original moves on
    EXPECT_TRUE(same_future(c, twin));
    zarn_stream_free(s);
    zarn_stream_free(c);
    zarn_stream_free(twin);
}

}  // namespace
}  // namespace zarn::test
