// GoogleTest's hook for ports, used only with MinGW's win32-thread runtime:
// it has no std::mutex before GCC 13, and GoogleTest's Notification is built
// on one. Only GoogleTest's own thread tests wait on a Notification.
#pragma once

#include <atomic>

namespace testing::internal {

class Notification {
public:
    void Notify() { notified_.store(true, std::memory_order_release); }
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1
