// The engine's loader of saved states, on bytes from anywhere: it refuses
// with a status or loads a stream that works, whose state saves back to the
// very bytes it was loaded from.
#include <zarn_engine.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zarn_stream* s = nullptr;
    const int status = zarn_stream_load(data, size, &s);
    if (status != ZARN_OK) {
        if (s != nullptr || (status != ZARN_E_STATE && status != ZARN_E_VERSION && status != ZARN_E_MEMORY))
            std::abort();
        return 0;
    }
    std::size_t n = 0;
    if (zarn_stream_save(s, nullptr, 0, &n) != ZARN_OK || n != size) std::abort();
    std::vector<unsigned char> again(n);
    if (zarn_stream_save(s, again.data(), n, &n) != ZARN_OK || std::memcmp(again.data(), data, n) != 0)
        std::abort();
    float out;
    for (float x : {1.0f, 2.5f, -3.0f, 1e30f})
        if (zarn_stream_preview(s, x, &out) != ZARN_OK || zarn_stream_update(s, x, &out) != ZARN_OK)
            std::abort();
    zarn_stream_free(s);
    return 0;
}
