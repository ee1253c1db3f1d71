// A point in time on the monotonic clock, which no signal or clock setting
// of the caller moves.  Uses the standard library.
#ifndef OXBEL_KORVEX_WAYLANDFOCUS_DEADLINE_H
#define OXBEL_KORVEX_WAYLANDFOCUS_DEADLINE_H

#include <chrono>

namespace oxbel {
namespace korvex {
namespace wayland_focus {

class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds after)
        : at_(std::chrono::steady_clock::now() + after) {}

    bool Passed() const { return std::chrono::steady_clock::now() >= at_; }

    // What is left, in whole milliseconds rounded up (for poll), 0 once past.
    int MillisecondsLeft() const {
        const auto left = at_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return 0;
        }
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

  private:
    std::chrono::steady_clock::time_point at_;
};

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WAYLANDFOCUS_DEADLINE_H
