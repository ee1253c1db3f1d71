// A detached thread waiting on a condition variable: steady_clock waits on
// CLOCK_MONOTONIC, which no signal and no change of the wall clock moves.
// Uses the standard library's threads and POSIX _exit.
#include "Watchdog.h"

#include <unistd.h>

#include <thread>

namespace oxbel {
namespace korvex {
namespace focus {

Watchdog::Watchdog(Clock::time_point deadline) : deadline_(deadline) {
    std::thread([this] { Run(); }).detach();
}

void Watchdog::Arm(Clock::time_point deadline) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        deadline_ = deadline;
    }
    moved_.notify_all();
}

Watchdog::Clock::time_point Watchdog::Deadline() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return deadline_;
}

void Watchdog::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (Clock::now() < deadline_) {
        moved_.wait_until(lock, deadline_);
    }
    _exit(0);
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
