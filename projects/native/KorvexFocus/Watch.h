// One launch on the desktop: its startup sequence, its program, which
// window is its, and how long it is watched.  Uses xcb and the standard
// library.
#ifndef OXBEL_KORVEX_FOCUS_WATCH_H
#define OXBEL_KORVEX_FOCUS_WATCH_H

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "StartupSequence.h"
#include "WindowMatch.h"

namespace oxbel {
namespace korvex {
namespace focus {

class Watch {
  public:
    using Clock = std::chrono::steady_clock;

    // For 1.5 s after the launch's window was found (programs and window
    // managers that focus a window late), longer while requests are made.
    static constexpr Clock::duration kSettle = std::chrono::milliseconds(1500);
    // A program that never maps a window: watched this long at most.
    static constexpr Clock::duration kWatch = std::chrono::seconds(15);
    // After the program ended without a window: a window it asked another
    // process for (an application already running) comes within this.
    static constexpr Clock::duration kAfterEnd = std::chrono::milliseconds(300);
    // ... and a launch with focus then takes the topmost window of its class
    // (an application already running that showed a window it had).
    static constexpr Clock::duration kRunningAfterEnd = std::chrono::milliseconds(150);
    // A request that had no effect is made again after this.
    static constexpr Clock::duration kRetry = std::chrono::milliseconds(200);
    // The requests of one kind one launch may make.
    static constexpr int kMaxActivations = 12;
    static constexpr int kMaxRestacks = 4;

    // known: the windows managed before the launch, never the launch's.
    Watch(bool focus, Launch launch, std::unique_ptr<StartupSequence> sequence,
          const std::vector<xcb_window_t>& known, Clock::time_point now);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // Removes the sequence and stops watching the program.
    ~Watch();

    bool Focus() const { return focus_; }
    const Launch& Of() const { return launch_; }
    xcb_window_t Window() const { return window_; }
    bool Known(xcb_window_t window) const { return known_.count(window) != 0; }
    void Know(xcb_window_t window) { known_.insert(window); }
    // A window newly managed, or newly active, that is the launch's; a
    // provisional one (an application already running: the topmost window
    // of its class) gives way to a new window of the launch.
    void Found(xcb_window_t window, Clock::time_point now, bool provisional = false);
    bool Provisional() const { return provisional_; }

    // A descriptor readable once the program has ended (-1: ask HasEnded).
    int ProgramDescriptor() const { return pidfd_; }
    bool ProgramEnded();
    std::optional<Clock::time_point> EndedAt() const { return ended_; }

    // Whether a request may be made now, and its record.
    bool MayActivate(xcb_window_t active, Clock::time_point now) const;
    void Activated(xcb_window_t active, Clock::time_point now);
    xcb_window_t ActivatedFrom() const { return activatedFrom_; }
    bool MayRestack(const std::vector<xcb_window_t>& order, Clock::time_point now) const;
    int Restacks() const { return restacks_; }
    void Restacked(const std::vector<xcb_window_t>& order, Clock::time_point now);

    // When the watch ends, and whether it has.
    Clock::time_point End() const;
    bool Over(Clock::time_point now) const { return now >= End(); }
    // The next time at which something is due (a retry, the end).
    Clock::time_point NextDue(Clock::time_point now) const;

  private:
    const bool focus_;
    const Launch launch_;
    std::unique_ptr<StartupSequence> sequence_;
    std::unordered_set<xcb_window_t> known_;
    const Clock::time_point start_;
    int pidfd_ = -1;
    std::optional<Clock::time_point> ended_;
    xcb_window_t window_ = XCB_NONE;
    bool provisional_ = false;
    std::optional<Clock::time_point> settled_;
    int activations_ = 0;
    xcb_window_t activatedFrom_ = XCB_NONE;
    Clock::time_point lastActivation_{};
    int restacks_ = 0;
    std::vector<xcb_window_t> restackedOrder_;
    Clock::time_point lastRestack_{};
};

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_WATCH_H
