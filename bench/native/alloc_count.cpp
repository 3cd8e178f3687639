#include "alloc_count.h"

#include <atomic>

#if defined(__GLIBC__)
extern "C" void* __libc_malloc(std::size_t);

namespace {
std::atomic<std::size_t> bytes{0};
}

// The shared library's calls to malloc bind to this definition first.
extern "C" void* malloc(std::size_t n) {
    bytes.fetch_add(n, std::memory_order_relaxed);
    return __libc_malloc(n);
}

namespace zarn::bench {
bool counting_allocations() { return true; }
std::size_t allocated_bytes() { return bytes.load(std::memory_order_relaxed); }
}  // namespace zarn::bench
#else
namespace zarn::bench {
bool counting_allocations() { return false; }
std::size_t allocated_bytes() { return 0; }
}  // namespace zarn::bench
#endif
