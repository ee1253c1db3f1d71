// One launch's bounds and request records.  Uses pidfd_open and the
// standard library.
#include "Watch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "Processes.h"

namespace oxbel {
namespace korvex {
namespace focus {

Watch::Watch(bool focus, Launch launch, std::unique_ptr<StartupSequence> sequence,
             const std::vector<xcb_window_t>& known, Clock::time_point now)
    : focus_(focus),
      launch_(std::move(launch)),
      sequence_(std::move(sequence)),
      known_(known.begin(), known.end()),
      start_(now),
      pidfd_(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(launch_.pid), 0))) {}

Watch::~Watch() {
    if (pidfd_ >= 0) {
        close(pidfd_);
    }
}

void Watch::Found(xcb_window_t window, Clock::time_point now, bool provisional) {
    if (window_ == XCB_NONE || (provisional_ && !provisional)) {
        window_ = window;
        provisional_ = provisional;
        settled_ = std::max(settled_.value_or(now), now + kSettle);
    }
}

bool Watch::ProgramEnded() {
    if (!ended_ && HasEnded(launch_.pid)) {
        ended_ = Clock::now();
    }
    return ended_.has_value();
}

bool Watch::MayActivate(xcb_window_t active, Clock::time_point now) const {
    // A new steal is answered at once; one the request did not undo, later.
    return activations_ < kMaxActivations &&
           (active != activatedFrom_ || now - lastActivation_ >= kRetry);
}

void Watch::Activated(xcb_window_t active, Clock::time_point now) {
    ++activations_;
    activatedFrom_ = active;
    lastActivation_ = now;
    settled_ = std::max(settled_.value_or(now), now + kSettle);
}

bool Watch::MayRestack(const std::vector<xcb_window_t>& order, Clock::time_point now) const {
    return restacks_ < kMaxRestacks && (order != restackedOrder_ || now - lastRestack_ >= kRetry);
}

void Watch::Restacked(const std::vector<xcb_window_t>& order, Clock::time_point now) {
    ++restacks_;
    restackedOrder_ = order;
    lastRestack_ = now;
    settled_ = std::max(settled_.value_or(now), now + kSettle);
}

Watch::Clock::time_point Watch::End() const {
    Clock::time_point end = start_ + kWatch;
    if (settled_) {
        end = std::min(end, *settled_);
    } else if (ended_) {
        end = std::min(end, *ended_ + kAfterEnd);
    }
    return end;
}

Watch::Clock::time_point Watch::NextDue(Clock::time_point now) const {
    Clock::time_point due = End();
    if (focus_ && window_ == XCB_NONE && ended_ && *ended_ + kRunningAfterEnd > now) {
        due = std::min(due, *ended_ + kRunningAfterEnd);
    }
    // A retry falls due only after a request, and only once.
    for (const Clock::time_point retry : {lastActivation_ + kRetry, lastRestack_ + kRetry}) {
        if (retry > now) {
            due = std::min(due, retry);
        }
    }
    return due;
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
