// Many threads calling both functions at once. Its own executable, so that
// the first calls of the process, and with them the first kernel
// selection, come from all threads together (ctest runs each test in a
// fresh process; run alone, the first test here is the first to call).
#include <zarn.h>

#include <atomic>
#include <functional>

#include "support/call_paths.h"
#include "indicators/pipelines.h"
#include "support/run_together.h"
#include "support/test_support.h"

namespace zarn::test {
namespace {

constexpr int thread_count = 16;

// Half the threads share one input and arguments, the others each have
// their own; every thread has its own output.
struct job_args {
    const std::vector<float>* input;
    int length, smooth;
};

const std::vector<float> shared_input = random_walk(3000, 1, 250.0f, 1.0f);
const std::vector<std::vector<float>> own_inputs = [] {
    std::vector<std::vector<float>> v;
    for (unsigned i = 0; i < thread_count; ++i)
        v.push_back(random_walk(1000 + 97 * std::size_t{i}, 100 + i, 250.0f, 1.0f));
    return v;
}();

job_args args_for(int thread) {
    if (thread % 2 == 0) return {&shared_input, 14, 3};
    return {&own_inputs[static_cast<std::size_t>(thread)], 1 + thread, thread % 5};
}

TEST(Threads, FirstCallsFromManyThreadsAtOnce) {
    std::vector<std::vector<float>> vel(thread_count), acc(thread_count);
    std::vector<series::kernel> selected(thread_count);
    run_together(thread_count, [&](int i) {
        const auto [in, length, smooth] = args_for(i);
        const auto t = static_cast<std::size_t>(i);
        const int count = static_cast<int>(in->size());
        vel[t].assign(in->size(), 0.0f);
        acc[t].assign(in->size(), 0.0f);
        if (i % 4 < 2) {
            Zarn_Avg_Vel(in->data(), length, smooth, count, vel[t].data());
            Zarn_Avg_Acc(in->data(), length, smooth, count, acc[t].data());
        } else {
            Zarn_Avg_Acc(in->data(), length, smooth, count, acc[t].data());
            Zarn_Avg_Vel(in->data(), length, smooth, count, vel[t].data());
        }
        selected[t] = series::selected_kernel();
    });
    for (int i = 0; i < thread_count; ++i) {
        const auto [in, length, smooth] = args_for(i);
        const auto t = static_cast<std::size_t>(i);
        EXPECT_TRUE(same_series(
            run_path(call_path::vel_export, series::kernel::scalar, *in, length, smooth, poison_a)
                .output,
            vel[t]))
            << "velocity, thread " << i;
        EXPECT_TRUE(same_series(
            run_path(call_path::acc_export, series::kernel::scalar, *in, length, smooth, poison_a)
                .output,
            acc[t]))
            << "acceleration, thread " << i;
        EXPECT_EQ(selected[t], series::selected_kernel()) << "thread " << i;
    }
}

// Every path on every kernel at once, several rounds, against the bits of
// the same calls made on one thread beforehand.
TEST(Threads, ConcurrentCallsMatchSingleThreadedBits) {
    const auto kernels = series::available_kernels();
    struct call {
        call_path path;
        series::kernel k;
    };
    std::vector<call> calls;
    for (const auto k : kernels)
        for (const auto p : kernel_paths) calls.push_back({p, k});
    for (const auto p : export_paths) calls.push_back({p, series::kernel::scalar});

    std::vector<std::vector<std::vector<float>>> expected(thread_count);
    for (int i = 0; i < thread_count; ++i) {
        const auto [in, length, smooth] = args_for(i);
        for (const auto& c : calls)
            expected[static_cast<std::size_t>(i)].push_back(
                run_path(c.path, c.k, *in, length, smooth, poison_a).output);
    }

    constexpr int rounds = 3;
    std::vector<std::vector<int>> mismatches(thread_count, std::vector<int>(calls.size(), 0));
    run_together(thread_count, [&](int i) {
        const auto [in, length, smooth] = args_for(i);
        const auto t = static_cast<std::size_t>(i);
        for (int r = 0; r < rounds; ++r)
            for (std::size_t c = 0; c < calls.size(); ++c) {
                // Threads start at different calls, so different paths overlap.
                const std::size_t which = (c + t) % calls.size();
                const auto got = run_path(calls[which].path, calls[which].k, *in, length, smooth,
                                          r % 2 ? poison_a : poison_b);
                if (first_difference(expected[t][which], got.output) || !got.input_intact)
                    ++mismatches[t][which];
            }
    });
    for (int i = 0; i < thread_count; ++i)
        for (std::size_t c = 0; c < calls.size(); ++c)
            EXPECT_EQ(mismatches[static_cast<std::size_t>(i)][c], 0)
                << path_name(calls[c].path) << " on " << series::kernel_name(calls[c].k)
                << ", thread " << i;
}

}  // namespace
}  // namespace zarn::test
