// The exports on a small thread stack: 16 KB, of which the C library keeps
// part for the thread itself. Every path (the smoothing's lanes and its
// serial form, look-backs past the fast quotient's factor chunk, the
// acceleration with its scratch) gives the main thread's bits there, and
// the deepest call stays within the stack the docs state for a call.
#include <zarn.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/test_support.h"

namespace zarn::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

struct call {
    bool acceleration;
    int length, smooth, count;
};
const call calls[] = {{false, 1, 1, 50},     {false, 14, 3, 5000}, {false, 400, 9, 3000},
                      {false, 3, 200, 9000}, {true, 1, 1, 50},     {true, 14, 3, 5000},
                      {true, 400, 9, 3000},  {true, 20, 30, 20000}};

struct job {
    const call* c;
    const float* in;
    float* out;
};

void* run(void* p) {
    const auto* j = static_cast<const job*>(p);
    (j->c->acceleration ? Zarn_Avg_Acc : Zarn_Avg_Vel)(j->in, j->c->length, j->c->smooth,
                                                         j->c->count, j->out);
    return nullptr;
}

bool run_on_thread(pthread_attr_t& attr, job& j) {
    pthread_t t;
    if (pthread_create(&t, &attr, run, &j) != 0) return false;
    return pthread_join(t, nullptr) == 0;
}

// Bytes of a painted stack the job's thread wrote.
std::size_t stack_used(job j) {
    constexpr std::size_t size = 256 * 1024;
    auto* stack = static_cast<unsigned char*>(std::aligned_alloc(4096, size));
    std::memset(stack, 0xA5, size);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    const bool ran = run_on_thread(attr, j);
    pthread_attr_destroy(&attr);
    std::size_t untouched = 0;
    while (untouched < size && stack[untouched] == 0xA5) ++untouched;
    std::free(stack);
    return ran ? size - untouched : SIZE_MAX;
}

TEST(SmallStack, EveryPathGivesTheSameBitsOnA16KBThread) {
    if (sanitized) GTEST_SKIP() << "a sanitizer's own frames need more stack";
#if !(defined(__x86_64__) || defined(__aarch64__))
    // Elsewhere the suite runs under qemu-user, whose 32-bit x86 emulation
    // hangs in threads with a small stack whatever the call.
    GTEST_SKIP() << "16 KB threads are tested on x86-64 and AArch64";
#endif
    const std::size_t stack = std::max<std::size_t>(16 * 1024, static_cast<std::size_t>(PTHREAD_STACK_MIN));
    for (const auto& c : calls) {
        const auto n = static_cast<std::size_t>(c.count);
        const auto in = random_walk(n, 3, 100.0f, 1.5f);
        auto expected = poisoned(n), out = poisoned(n);
        job main_thread{&c, in.data(), expected.data()};
        run(&main_thread);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, stack), 0);
        job small{&c, in.data(), out.data()};
        ASSERT_TRUE(run_on_thread(attr, small));
        pthread_attr_destroy(&attr);
        EXPECT_TRUE(same_series(expected, out)) << "L=" << c.length << " S=" << c.smooth;
    }
}

// The figure docs/host-dll.md gives: at most 7 KB of stack for a call
// (6.3 KB measured on x86-64, 5.7 KB on 32-bit x86).
TEST(SmallStack, ACallTakesAtMost7KB) {
    if (sanitized) GTEST_SKIP() << "a sanitizer's own frames need more stack";
#if !(defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
    GTEST_SKIP() << "the figure is measured for x86 and AArch64";
#endif
    const auto in = random_walk(20000, 3, 100.0f, 1.5f);
    std::vector<float> out(in.size());
    // The first calls of a process bind the symbols and pick the kernel,
    // on the stack of whoever makes them: here, not in the measurement.
    Zarn_Avg_Vel(in.data(), 3, 3, 100, out.data());
    Zarn_Avg_Acc(in.data(), 3, 3, 100, out.data());
    job none{nullptr, nullptr, nullptr};
    const call nothing{false, 1, 1, 0};
    none.c = &nothing;
    const std::size_t thread_alone = stack_used(none);
    ASSERT_NE(thread_alone, SIZE_MAX);
    std::size_t deepest = 0;
    for (const auto& c : calls) {
        // The least of three runs: what the call itself takes, without a
        // one-off deeper frame (the loader binding a symbol, say) that the
        // first run of a fresh binary now and then shows.
        std::size_t used = SIZE_MAX;
        for (int run = 0; run < 3; ++run) {
            const std::size_t once = stack_used({&c, in.data(), out.data()});
            ASSERT_NE(once, SIZE_MAX);
            used = std::min(used, once);
        }
        deepest = std::max(deepest, used - std::min(used, thread_alone));
    }
    RecordProperty("deepest_call_stack_bytes", static_cast<int>(deepest));
    std::printf("the deepest call took %zu bytes of stack\n", deepest);
    EXPECT_LE(deepest, 7u * 1024);
}

// A fresh process's first calls on an 8 KB stack (a ucontext with an
// inaccessible page right below it): the first call of a process binds the
// symbols the library imports, and nothing of that may come on top of the
// call's own deepest frame. The acceleration at Length 1 comes first: its
// pass zeroes partial sums there, which a compiler would make a memset
// call. Then every path of `calls` on the same stack, each with the main
// stack's bits. ctest runs each test in a process of its own, so these are
// the process's first calls. (No child process: fork hangs under some
// qemu-user versions, and a binary of another machine cannot be run afresh
// there.) An overflow faults into the guard page: the handler says so.
constexpr std::size_t small_stack_bytes = 8 * 1024;
ucontext_t caller, on_small_stack;
struct small_stack_run {
    const std::vector<float>* in;
    std::vector<std::vector<float>> out;
} small_run;

void calls_on_small_stack() {
    const auto& in = *small_run.in;
    Zarn_Avg_Acc(in.data(), 1, 1, 50, small_run.out[0].data());
    for (std::size_t c = 0; c < std::size(calls); ++c) {
        job j{&calls[c], in.data(), small_run.out[c + 1].data()};
        run(&j);
    }
}

extern "C" void small_stack_overflowed(int) {
    static const char message[] = "the calls overflowed their 8 KB stack (a fault below it)\n";
    (void)!write(2, message, sizeof message - 1);
    std::_Exit(1);
}

TEST(SmallStack, AFreshProcessFirstCallsFitIn8KB) {
    if (sanitized) GTEST_SKIP() << "a sanitizer's own frames need more stack";
#if !(defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
    GTEST_SKIP() << "the figure is measured for x86 and AArch64";
#endif
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t stack_pages = (small_stack_bytes + page - 1) / page * page;
    auto* base = static_cast<unsigned char*>(
        mmap(nullptr, page + stack_pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
    // The fault's handler runs on a stack of its own.
    static unsigned char handler_stack[64 * 1024];
    stack_t alternate{}, old_alternate{};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    ASSERT_EQ(sigaltstack(&alternate, &old_alternate), 0);
    struct sigaction on_fault{}, old_segv{}, old_bus{};
    on_fault.sa_handler = small_stack_overflowed;
    on_fault.sa_flags = SA_ONSTACK;
    sigaction(SIGSEGV, &on_fault, &old_segv);
    sigaction(SIGBUS, &on_fault, &old_bus);

    const auto in = random_walk(20000, 3, 100.0f, 1.5f);
    small_run.in = &in;
    small_run.out.assign(std::size(calls) + 1, poisoned(in.size()));
    ASSERT_EQ(getcontext(&on_small_stack), 0);
    on_small_stack.uc_stack.ss_sp = base + page;  // the stack grows down to the guard page
    on_small_stack.uc_stack.ss_size = small_stack_bytes;
    on_small_stack.uc_link = &caller;
    makecontext(&on_small_stack, calls_on_small_stack, 0);
    ASSERT_EQ(swapcontext(&caller, &on_small_stack), 0);
    sigaction(SIGSEGV, &old_segv, nullptr);
    sigaction(SIGBUS, &old_bus, nullptr);
    sigaltstack(&old_alternate, nullptr);
    munmap(base, page + stack_pages);

    // The same calls again, now on this thread's own stack.
    auto expected = poisoned(in.size());
    Zarn_Avg_Acc(in.data(), 1, 1, 50, expected.data());
    EXPECT_TRUE(same_series(expected, small_run.out[0])) << "the first call";
    for (std::size_t c = 0; c < std::size(calls); ++c) {
        expected = poisoned(in.size());
        job j{&calls[c], in.data(), expected.data()};
        run(&j);
        EXPECT_TRUE(same_series(expected, small_run.out[c + 1]))
            << (calls[c].acceleration ? "acc" : "vel") << " L=" << calls[c].length << " S=" << calls[c].smooth;
    }
}

}  // namespace
}  // namespace zarn::test
