/*
 * Supplies the suites with a bitwise series comparison, arrays fenced by inaccessible pages, and
 * closing prices read from a CSV file. The array class maps its pages in the constructor and
 * releases them in the destructor, so pointers into it are valid only while it lives.
 */
#include "support/test_support.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zarn::test {

::testing::AssertionResult same_series(const std::vector<float>& expected,
                                       const float* actual, std::size_t n) {
    if (expected.size() != n)
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " vs " << n;
    // Starts as success and is replaced by a failure at the first difference; later differences
    // append to that same failure, so the message lists them all.
    auto failure = ::testing::AssertionSuccess();
    bool ok = true;
    for (std::size_t j = 0; j < n; ++j) {
        if (same_value(expected[j], actual[j])) continue;
        if (ok) failure = ::testing::AssertionFailure();
        ok = false;
        failure << "\n  " << describe_difference(j, expected[j], actual[j]);
    }
    return failure;
}

namespace {

std::size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

guarded_array::guarded_array(std::size_t count, bool readable) : count_(count) {
    const std::size_t page = page_size();
    const std::size_t bytes = count * sizeof(float);
    // Rounds up to whole pages, then adds one guard on each side. With 4096-byte pages, 5 floats
    // take 20 bytes, so 1 data page and 12288 bytes mapped.
    const std::size_t data_pages = (bytes + page - 1) / page;
    mapped_ = (data_pages + 2) * page;
#if defined(_WIN32)
    base_ = VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    if (base_ == nullptr) throw std::runtime_error("VirtualAlloc failed");
    DWORD old = 0;
    // The whole mapping starts inaccessible and only the data pages are opened, so the guards need
    // no call of their own. A count of 0 has no data pages to open.
    if (readable && data_pages > 0 &&
        !VirtualProtect(static_cast<char*>(base_) + page, data_pages * page, PAGE_READWRITE, &old))
        throw std::runtime_error("VirtualProtect failed");
#else
    base_ = mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    if (readable && data_pages > 0 &&
        mprotect(static_cast<char*>(base_) + page, data_pages * page, PROT_READ | PROT_WRITE) != 0)
        throw std::runtime_error("mprotect failed");
#endif
    char* upper_guard = static_cast<char*>(base_) + (data_pages + 1) * page;
    // Aligns the end of the array, not its start, with the upper guard: in the 5-float example
    // data_ is base_ + 8192 - 20, and element 5 is the guard's first byte.
    data_ = reinterpret_cast<float*>(upper_guard - bytes);
}

guarded_array::~guarded_array() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, mapped_);
#endif
}

std::optional<std::vector<float>> sp500_closes() {
    std::ifstream in(ZARN_TEST_DATA_DIR "/sp500-2000.csv");
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);  // date,open,high,low,close,adjclose,volume
    std::vector<float> closes;
    while (std::getline(in, line)) {
        std::size_t start = 0;
        // Each pass moves start just past the next comma, so four passes skip date, open, high and
        // low and land on close.
        for (int field = 0; field < 4; ++field) start = line.find(',', start) + 1;
        const std::size_t end = line.find(',', start);
        float v = 0;
        const auto [ptr, ec] = std::from_chars(line.data() + start, line.data() + end, v);
        if (ec != std::errc()) throw std::runtime_error("bad close in: " + line);
        closes.push_back(v);
    }
    return closes;
}

}  // namespace zarn::test
