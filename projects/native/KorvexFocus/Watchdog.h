// The helper's bound: the process ends once a deadline on the monotonic
// clock has passed, whatever signals its caller ignores or blocks.  Uses
// the standard library's threads and POSIX _exit.
#ifndef OXBEL_KORVEX_FOCUS_WATCHDOG_H
#define OXBEL_KORVEX_FOCUS_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace oxbel {
namespace korvex {
namespace focus {

class Watchdog {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts a thread that ends the process (_exit(0)) at `deadline`: the
    // kernel then closes every hold the process keeps, so the programs run.
    explicit Watchdog(Clock::time_point deadline);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Moves the deadline, earlier or later.
    void Arm(Clock::time_point deadline);
    Clock::time_point Deadline();

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable moved_;
    Clock::time_point deadline_;
};

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_WATCHDOG_H
