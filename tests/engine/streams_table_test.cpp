// The shared stream table (tests/data/streams.csv), as every binding reads
// it: updates, previews, gaps, save and load, and resets, to the batch's bits.
#include <zarn_engine.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// getline yields no field after a final comma, so a row such as "7,,,,,,reset,," splits into 8;
// padding to 9 keeps f[8] valid.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, ',')) out.push_back(f);
    while (out.size() < 9) out.emplace_back();
    return out;
}

// The digits are the float's bits, not its value: 42c80000 gives 100.0. Copying them keeps NaN
// payloads, signed zeros and subnormals.
float from_hex(const std::string& s) {
    const auto b = static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Zero-padded lower case, as the table is written: 1e-45f gives 00000001. Eight digits and the
// terminator fill the array.
std::string hex(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", b);
    return text;
}

// An unknown name fails the test, but the run goes on with index 0.
int code(const std::string& s, const char* const* names, int n) {
    for (int j = 0; j < n; ++j)
        if (s == names[j]) return j;
    ADD_FAILURE() << "unknown name " << s;
    return 0;
}

// Takes over s and frees it before loading, so the new stream has only the saved bytes to go on.
// The caller must switch to the returned pointer.
zarn_stream* round_trip(zarn_stream* s) {
    size_t size = 0;
    EXPECT_EQ(zarn_stream_save(s, nullptr, 0, &size), ZARN_OK);
    std::vector<unsigned char> bytes(size);
    EXPECT_EQ(zarn_stream_save(s, bytes.data(), bytes.size(), &size), ZARN_OK);
    zarn_stream_free(s);
    zarn_stream* loaded = nullptr;
    EXPECT_EQ(zarn_stream_load(bytes.data(), bytes.size(), &loaded), ZARN_OK) << zarn_last_error();
    return loaded;
}

TEST(StreamTable, EveryRowGivesItsBits) {
    std::ifstream in(ZARN_STREAMS_TABLE);
    ASSERT_TRUE(in) << "cannot read " ZARN_STREAMS_TABLE;
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "case,kind,length,smooth,gaps,seed,op,input,expected");
    // A name's position in these lists is passed to the engine as the setting's number, so their
    // order must match its constants.
    static const char* const kinds[] = {"velocity", "acceleration"};
    static const char* const gaps[] = {"propagate", "skip", "error"};
    static const char* const seeds[] = {"value", "empty"};
    zarn_stream* s = nullptr;
    int rows = 0, cases = 0;
    while (std::getline(in, line)) {
        const auto f = fields(line);
        const std::string where = "case " + f[0] + ": " + line;
        ++rows;
        if (f[6] == "new") {
            zarn_stream_free(s);
            ++cases;
            ASSERT_EQ(zarn_stream_new(code(f[1], kinds, 2), std::stoi(f[2]), std::stoi(f[3]),
                                      code(f[4], gaps, 3), code(f[5], seeds, 2), Empty_Value, &s),
                      ZARN_OK)
                << where;
        } else if (f[6] == "roundtrip") {
            s = round_trip(s);
            ASSERT_NE(s, nullptr) << where;
        } else if (f[6] == "reset") {
            ASSERT_EQ(zarn_stream_reset(s), ZARN_OK);
        } else {
            float out = 0.0f;
            // The table follows each preview with an update of the same input, so a preview that
            // altered the stream could show in later rows.
            const int status = f[6] == "update" ? zarn_stream_update(s, from_hex(f[7]), &out)
                                                : zarn_stream_preview(s, from_hex(f[7]), &out);
            if (f[8] == "gap") {
                EXPECT_EQ(status, ZARN_E_GAP) << where;
            } else {
                ASSERT_EQ(status, ZARN_OK) << where << ": " << zarn_last_error();
                // Compared as hex text, so NaNs with the same bits match and -0.0 differs from
                // 0.0, unlike with float equality.
                EXPECT_EQ(hex(out), f[8]) << where;
            }
        }
    }
    zarn_stream_free(s);
    // Without this, a table holding just its header would pass.
    EXPECT_GT(cases, 0);
}

}  // namespace
