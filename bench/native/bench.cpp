// Bars per second of the plain algorithm, every kernel, the two exports and
// the bound, over Count x Length; and the velocity on every vector kernel,
// to compare kernels where dispatch chooses between them. bench/ratios.py turns the JSON output
// into the README's table of ratios.
#include <benchmark/benchmark.h>
#include <zarn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "plain.h"
#include "support/bits.h"
#include "dispatch/dispatch.h"
#include "indicators/pipelines.h"

namespace zarn::bench {
namespace {

const int counts[] = {1000, 100000, 1000000};
const int lengths[] = {1, 5, 14, 50, 100, 500};
// The acceleration either side of 32 MB of scratch, where glibc's allocator
// starts to map fresh pages for every call.
const int large_counts[] = {8000000, 9000000};
const int large_lengths[] = {14, 100};
// The whole velocity on each vector kernel (vel_<kernel>): on short series,
// where the dispatch chooses by the bars, and in and beyond the caches.
const int kernel_counts[] = {100, 300, 1000, 100000, 10000000};
const int kernel_lengths[] = {1, 5, 14, 30, 100, 300};

std::vector<float> prices(int n) { return test::random_walk(static_cast<std::size_t>(n), 2024, 1000.0f); }

void set_rate(benchmark::State& state, int count) {
    // The library multiplies count by the iterations and divides by the time: 1,000 bars over
    // 1,000,000 iterations in 2 seconds give 5e8. The count is the whole series, including the
    // first Length bars, which the slope passes do not compute.
    state.counters["bars_per_second"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

template <class F>
void run(benchmark::State& state, int count, F f) {
    // One call alone, for what it takes from the heap.
    const auto before = allocated_bytes();
    f();
    const auto taken = allocated_bytes() - before;
    for (auto _ : state) {
        // The clobber after the call makes the compiler assume memory is read, so stores to the
        // output cannot be dropped as dead.
        f();
        benchmark::ClobberMemory();
    }
    set_rate(state, count);
    if (counting_allocations())
        state.counters["bytes_allocated_per_call"] = static_cast<double>(taken);
}

void register_all() {
    for (int count : counts)
        for (int length : lengths) {
            const auto reg = [&](const char* name, auto body) {
                char full[96];
                std::snprintf(full, sizeof full, "%s/%d/%d", name, count, length);
                benchmark::RegisterBenchmark(full, [=](benchmark::State& st) {
                    auto x = prices(count);
                    std::vector<float> y(x.size()), v(x.size());
                    const auto n = static_cast<std::size_t>(count), len = static_cast<std::size_t>(length);
                    run(st, count, [&] { body(x.data(), y.data(), v.data(), n, len); });
                })->Unit(benchmark::kMicrosecond);
            };
            reg("plain_vel_O2", [=](const float* x, float* y, float*, std::size_t, std::size_t) {
                o2::vel(x, length, 3, count, y);
            });
            reg("plain_vel_O3", [=](const float* x, float* y, float*, std::size_t, std::size_t) {
                o3::vel(x, length, 3, count, y);
            });
            reg("plain_acc_O2", [=](const float* x, float* y, float* v, std::size_t, std::size_t) {
                o2::acc(x, length, 3, count, y, v);
            });
            reg("plain_acc_O3", [=](const float* x, float* y, float* v, std::size_t, std::size_t) {
                o3::acc(x, length, 3, count, y, v);
            });
            for (series::kernel k : series::available_kernels()) {
                char name[32];
                std::snprintf(name, sizeof name, "slope_%s", series::kernel_name(k));
                reg(name,
                    [=](const float* x, float* y, float*, std::size_t n, std::size_t len) {
                        series::avg_slope_pass(k, x, y, len, n, length, series::arrays::apart);
                    });
            }
            if (have_bound())
                reg("slope_bound", [=](const float* x, float* y, float*, std::size_t n, std::size_t len) {
                    bound_slope(x, y, len, n, length);
                });
            reg("chain_floor", [=](const float* x, float* y, float*, std::size_t n, std::size_t len) {
                benchmark::DoNotOptimize(chain_floor(x, y, len, n, 0.5f));
            });
            reg("Zarn_Avg_Vel", [=](const float* x, float* y, float*, std::size_t, std::size_t) {
                Zarn_Avg_Vel(x, length, 3, count, y);
            });
            reg("Zarn_Avg_Acc", [=](const float* x, float* y, float*, std::size_t, std::size_t) {
                Zarn_Avg_Acc(x, length, 3, count, y);
            });
        }
    for (int count : large_counts)
        for (int length : large_lengths) {
            char full[96];
            std::snprintf(full, sizeof full, "Zarn_Avg_Acc/%d/%d", count, length);
            benchmark::RegisterBenchmark(full, [=](benchmark::State& st) {
                auto x = prices(count);
                std::vector<float> y(x.size());
                run(st, count, [&] { Zarn_Avg_Acc(x.data(), length, 3, count, y.data()); });
            })->Unit(benchmark::kMillisecond);
        }
    for (int count : kernel_counts)
        for (int length : kernel_lengths)
            for (series::kernel k : series::available_kernels()) {
                if (k == series::kernel::scalar || count <= length) continue;
                char full[96];
                std::snprintf(full, sizeof full, "vel_%s/%d/%d", series::kernel_name(k), count, length);
                benchmark::RegisterBenchmark(full, [=](benchmark::State& st) {
                    auto x = prices(count);
                    std::vector<float> y(x.size());
                    run(st, count, [&] { indicators::avg_vel(x.data(), length, 3, count, y.data(), k); });
                })->Unit(benchmark::kMicrosecond);
            }
}

// The clock right after each vector kernel's velocity: 20 ms of it, then a
// chain of dependent integer adds (one a cycle) timed. A CPU that lowers its
// clock under 512-bit code shows it as a lower clock_ghz after avx512.
void register_clock() {
    for (int length : {1, 14})
        for (series::kernel k : series::available_kernels()) {
            if (k == series::kernel::scalar) continue;
            char full[96];
            std::snprintf(full, sizeof full, "clock_after_vel_%s/%d", series::kernel_name(k), length);
            benchmark::RegisterBenchmark(full, [=](benchmark::State& st) {
                const int count = 100000;
                auto x = prices(count);
                std::vector<float> y(x.size());
                constexpr long adds = 20000000;
                for (auto _ : st) {
                    const auto start = std::chrono::steady_clock::now();
                    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20))
                        indicators::avg_vel(x.data(), length, 3, count, y.data(), k);
                    const auto t0 = std::chrono::steady_clock::now();
                    unsigned long v = 1;
                    for (long i = 0; i < adds; ++i) {
                        v += static_cast<unsigned long>(i);
                        benchmark::DoNotOptimize(v);
                    }
                    st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                }
                st.counters["clock_ghz"] =
                    benchmark::Counter(static_cast<double>(adds) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
            })->UseManualTime()->Unit(benchmark::kMillisecond);
        }
}

// The processor as the system names it, for the report's context.
void add_cpu_context() {
    std::ifstream info("/proc/cpuinfo");
    std::string line, name, family, model;
    const auto value = [&] { return line.substr(line.find(':') + 2); };
    // A blank line ends each processor's block, so the loop stops after the first processor. Where
    // the file does not exist the loop never starts, name stays empty and no context is added.
    while (std::getline(info, line) && line.find(':') != std::string::npos) {
        // The tab in "model\t" keeps the model number's line apart from "model name".
        if (name.empty() && line.rfind("model name", 0) == 0) name = value();
        else if (family.empty() && line.rfind("cpu family", 0) == 0) family = value();
        else if (model.empty() && line.rfind("model\t", 0) == 0) model = value();
    }
    if (!name.empty())
        benchmark::AddCustomContext("cpu_model", name + ", family " + family + ", model " + model);
}

}  // namespace
}  // namespace zarn::bench

int main(int argc, char** argv) {
    zarn::bench::register_all();
    zarn::bench::register_clock();
    zarn::bench::add_cpu_context();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
