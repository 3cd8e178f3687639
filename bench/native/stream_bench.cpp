// One stream update through the engine's C interface and through zarn.hpp,
// per bar, at the Lengths a live chart uses; and the forming bar's preview.
#include <zarn.hpp>
#include <zarn_engine.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "support/bits.h"

namespace {

// The size, 65536, has to stay a power of two, because the benchmarks wrap their index with a mask
// of size - 1.
std::vector<float> prices() {
    std::vector<float> x(1 << 16);
    zarn::test::random_walk(x.data(), x.size(), 3);
    return x;
}

// The stream is made and freed outside the timed loop, so the figure is the update alone.
void engine_update(benchmark::State& state) {
    const auto x = prices();
    zarn_stream* s = nullptr;
    zarn_stream_new(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 3,
                    ZARN_GAPS_SKIP, ZARN_SEED_VALUE, Empty_Value, &s);
    std::size_t j = 0;
    float out;
    for (auto _ : state) {
        // Index 65536 masked with 65535 is 0, so a long run starts over at the first price without
        // a division or a branch.
        zarn_stream_update(s, x[j++ & (x.size() - 1)], &out);
        benchmark::DoNotOptimize(out);
    }
    zarn_stream_free(s);
}

void engine_preview(benchmark::State& state) {
    const auto x = prices();
    zarn_stream* s = nullptr;
    zarn_stream_new(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 3,
                    ZARN_GAPS_SKIP, ZARN_SEED_VALUE, Empty_Value, &s);
    std::vector<float> out(x.size());
    // Feeds all 65536 bars before timing, so previews meet complete look-backs: the longest,
    // acceleration at length 100, needs 201 bars.
    zarn_stream_update_many(s, x.data(), x.size(), out.data());
    std::size_t j = 0;
    float v;
    for (auto _ : state) {
        zarn_stream_preview(s, x[j++ & (x.size() - 1)], &v);
        benchmark::DoNotOptimize(v);
    }
    zarn_stream_free(s);
}

// Stream fixes the indicator at compile time; range(0) is never read and only labels the result.
template <class Stream>
void hpp_update(benchmark::State& state) {
    const auto x = prices();
    Stream s(static_cast<int>(state.range(1)), 3, zarn::gaps::skip);
    std::size_t j = 0;
    for (auto _ : state) benchmark::DoNotOptimize(s.update(x[j++ & (x.size() - 1)]));
}

// Kind comes before length because the engine benchmarks read them as range(0) and range(1).
void lengths(benchmark::internal::Benchmark* b) {
    for (int kind : {ZARN_VELOCITY, ZARN_ACCELERATION})
        for (int length : {1, 14, 100}) b->Args({kind, length});
    b->ArgNames({"kind", "L"});
}

}  // namespace

BENCHMARK(engine_update)->Apply(lengths);
BENCHMARK(engine_preview)->Apply(lengths);
BENCHMARK(hpp_update<zarn::vel_stream>)->Args({0, 14})->ArgNames({"kind", "L"});
BENCHMARK(hpp_update<zarn::acc_stream>)->Args({1, 14})->ArgNames({"kind", "L"});
BENCHMARK_MAIN();
