// GoogleTest on MinGW-w64's win32 thread model, whose GCC has no std::mutex:
// GoogleTest's own Notification (used only to start the threads of its own
// tests) is given here instead, without one. Force-included when GoogleTest
// is built from its sources for Windows.
#pragma once

#include <atomic>

namespace testing {
namespace internal {

class Notification {
 public:
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
