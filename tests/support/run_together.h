// Runs body(0) ... body(n-1) on n threads, released together. Win32
// threads on Windows: the win32-thread MinGW runtime has no std::thread.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace zarn::test {

#if defined(_WIN32)
namespace detail {
struct thread_job {
    const std::function<void(int)>* fn;
    int index;
};

inline DWORD WINAPI thread_entry(LPVOID p) {
    // The job is only borrowed: the jobs vector in run_together owns it and outlives the thread.
    const auto* j = static_cast<const thread_job*>(p);
    (*j->fn)(j->index);
    return 0;
}
}  // namespace detail
#endif

inline void run_together(int n, const std::function<void(int)>& body) {
    std::atomic<int> arrived{0};
    const std::function<void(int)> start = [&](int i) {
        // Each thread counts itself in, then spins until all n have arrived, so no body starts
        // while another thread is still being created.
        arrived.fetch_add(1);
        while (arrived.load() < n) {
        }
        body(i);
    };
#if defined(_WIN32)
    // All jobs are stored before the first thread gets a pointer to one, as a later push_back
    // could move them.
    std::vector<detail::thread_job> jobs;
    for (int i = 0; i < n; ++i) jobs.push_back({&start, i});
    std::vector<HANDLE> handles;
    for (auto& j : jobs) handles.push_back(CreateThread(nullptr, 0, detail::thread_entry, &j, 0, nullptr));
    WaitForMultipleObjects(static_cast<DWORD>(n), handles.data(), TRUE, INFINITE);
    for (HANDLE h : handles) CloseHandle(h);
#else
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) threads.emplace_back(start, i);
    // Joining before the return matters: the threads use start, arrived and body by reference.
    for (auto& t : threads) t.join();
#endif
}

}  // namespace zarn::test
