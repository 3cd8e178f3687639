// Random sequences of stream calls (update, preview, update_many, save and
// load, copy, reset), checked against the engine's batch call over the same
// series: every value a stream returned must be the batch's bit for bit.
#include <zarn_engine.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Replays the input as calls on one stream and keeps, in inputs, outputs and previews, what the
// accepted calls took and gave since the last reset. check() then runs zarn_batch over the same
// bars and aborts at the first value whose bits differ; it runs before each reset clears the lists
// and once at the end. Saving, loading and copying swap the stream but leave the lists alone, so
// the new stream has to carry on where the old one stopped. Reads past the end of the input give
// zeros.
struct reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    float value() {
        // Mostly small prices; now and then any bits at all.
        const std::uint8_t kind = byte();
        if (kind < 16) {
            std::uint32_t b = 0;
            for (int i = 0; i < 4; ++i) b = b << 8 | byte();
            float v;
            std::memcpy(&v, &b, sizeof v);
            return v;
        }
        // Steps of 0.125 from 84 to 115.875, exact in a float: a byte of 130 gives 100.25.
        return static_cast<float>(static_cast<int>(byte()) - 128) / 8.0f + 100.0f;
    }
};

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct recorded {
    std::size_t at;  // bars fed before the call
    float x, out;
};

// Checks the outputs since the last reset against the batch over the inputs.
void check(int kind, int length, int smooth, int gaps, int seed, const std::vector<float>& inputs,
           const std::vector<float>& outputs, const std::vector<recorded>& previews) {
    std::vector<float> want(inputs.size());
    if (zarn_batch(kind, inputs.data(), inputs.size(), length, smooth, gaps, seed, -7.0f, want.data()) != ZARN_OK)
        std::abort();
    for (std::size_t j = 0; j < inputs.size(); ++j)
        if (!same(want[j], outputs[j])) std::abort();
    // A preview stands for one more bar after the first r.at inputs: with at = 3 the batch runs
    // over 4 bars and its last value must be the one previewed.
    for (const recorded& r : previews) {
        std::vector<float> series(inputs.begin(), inputs.begin() + static_cast<long>(r.at));
        series.push_back(r.x);
        std::vector<float> w(series.size());
        zarn_batch(kind, series.data(), series.size(), length, smooth, gaps, seed, -7.0f, w.data());
        if (!same(w.back(), r.out)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size};
    const int kind = in.byte() % 2, length = 1 + in.byte() % 12, smooth = 1 + in.byte() % 9;
    const int gaps = in.byte() % 3, seed = in.byte() % 2;
    zarn_stream* s = nullptr;
    if (zarn_stream_new(kind, length, smooth, gaps, seed, -7.0f, &s) != ZARN_OK) std::abort();
    std::vector<float> inputs, outputs;
    std::vector<recorded> previews;
    for (int op = 0; in.n > 0 && op < 400; ++op) {
        const std::uint8_t what = in.byte() % 8;
        float x = in.value(), out = 0.0f;
        const bool gap = x != x;
        if (what <= 2) {  // update
            const int status = zarn_stream_update(s, x, &out);
            // A refused gap goes into no list, so a stream that had changed on it could differ
            // from the batch later.
            if (gaps == ZARN_GAPS_ERROR && gap) {
                if (status != ZARN_E_GAP) std::abort();
                continue;
            }
            if (status != ZARN_OK) std::abort();
            inputs.push_back(x);
            outputs.push_back(out);
        } else if (what == 3) {  // preview
            const int status = zarn_stream_preview(s, x, &out);
            if (gaps == ZARN_GAPS_ERROR && gap) {
                if (status != ZARN_E_GAP) std::abort();
                continue;
            }
            if (status != ZARN_OK) std::abort();
            // Each recorded preview costs check() a batch of its own, so those after 300 or more
            // bars are checked for status only.
            if (inputs.size() < 300) previews.push_back({inputs.size(), x, out});
        } else if (what == 4) {  // update_many, in place
            std::vector<float> xs(1 + in.byte() % 40);
            xs[0] = x;
            for (std::size_t j = 1; j < xs.size(); ++j) xs[j] = in.value();
            std::vector<float> ys = xs;
            // Input and output are the same buffer, so xs keeps the inputs for the record.
            const int status = zarn_stream_update_many(s, ys.data(), ys.size(), ys.data());
            bool any_gap = false;
            for (float v : xs) any_gap |= v != v;
            // One NaN refuses the whole block and none of it is recorded, so bars taken before the
            // gap could show up later as a difference.
            if (gaps == ZARN_GAPS_ERROR && any_gap) {
                if (status != ZARN_E_GAP) std::abort();
                continue;
            }
            if (status != ZARN_OK) std::abort();
            inputs.insert(inputs.end(), xs.begin(), xs.end());
            outputs.insert(outputs.end(), ys.begin(), ys.end());
        } else if (what == 5) {  // save and load
            std::size_t n = 0;
            zarn_stream_save(s, nullptr, 0, &n);
            std::vector<unsigned char> bytes(n);
            if (zarn_stream_save(s, bytes.data(), n, &n) != ZARN_OK) std::abort();
            // Freed before the load, so the new stream has to rest on the saved bytes alone.
            zarn_stream_free(s);
            s = nullptr;
            if (zarn_stream_load(bytes.data(), bytes.size(), &s) != ZARN_OK) std::abort();
        } else if (what == 6) {  // go on with a copy
            zarn_stream* c = nullptr;
            if (zarn_stream_copy(s, &c) != ZARN_OK) std::abort();
            zarn_stream_free(s);
            s = c;
        } else {  // reset
            check(kind, length, smooth, gaps, seed, inputs, outputs, previews);
            if (zarn_stream_reset(s) != ZARN_OK) std::abort();
            inputs.clear();
            outputs.clear();
            previews.clear();
        }
    }
    check(kind, length, smooth, gaps, seed, inputs, outputs, previews);
    zarn_stream_free(s);
    return 0;
}
