// The watch: a poll of the window manager's state, since a request's effect
// shows there however the window manager got to it.  Uses xcb and the
// standard library.
#include "Watch.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "Processes.h"

namespace oxbel {
namespace korvex {
namespace focus {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWatch = 15s;
constexpr auto kSettle = 1500ms;
constexpr auto kPoll = 40ms;
// How long a request is given before it is made again.
constexpr auto kRetry = 400ms;

long Index(const std::vector<xcb_window_t>& windows, xcb_window_t window) {
    const auto at = std::find(windows.begin(), windows.end(), window);
    return at == windows.end() ? -1 : static_cast<long>(at - windows.begin());
}

}  // namespace

Watch::Watch(Desktop& desktop, bool focus, Launch launch, xcb_window_t remembered,
             std::vector<xcb_window_t> known)
    : desktop_(desktop),
      focus_(focus),
      launch_(std::move(launch)),
      remembered_(remembered),
      initialActive_(desktop.ActiveWindow()),
      known_(std::move(known)) {}

void Watch::Run() {
    const Clock::time_point end = Clock::now() + kWatch;
    std::optional<Clock::time_point> settled;
    Clock::time_point lastRequest{};
    while (Clock::now() < end && (!settled || Clock::now() < *settled)) {
        const std::vector<xcb_window_t> clients = desktop_.Clients();
        const xcb_window_t active = desktop_.ActiveWindow();
        Find(clients, active);
        if (window_ != XCB_NONE) {
            if (!settled) {
                settled = Clock::now() + kSettle;
            }
            if (Clock::now() - lastRequest >= kRetry && Correct(clients, active)) {
                lastRequest = Clock::now();
                settled = std::max(*settled, Clock::now() + kSettle);
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
}

bool Watch::IsLaunch(xcb_window_t window) {
    return window != XCB_NONE && window != remembered_ &&
           IsLaunchWindow(desktop_.Facts(window), launch_);
}

// The launch's window: a newly managed one, else one that became active, or,
// once the program ended without either (an application already running
// that only asked for its window to be shown), the topmost of its class.
void Watch::Find(const std::vector<xcb_window_t>& clients, xcb_window_t active) {
    for (const xcb_window_t window : clients) {
        if (Index(known_, window) < 0) {
            known_.push_back(window);
            if (IsLaunch(window)) {
                window_ = window;
            }
        }
    }
    if (window_ == XCB_NONE && active != initialActive_ && IsLaunch(active)) {
        window_ = active;
    }
    if (window_ == XCB_NONE && focus_ && !searchedRunning_ && HasEnded(launch_.pid)) {
        searchedRunning_ = true;
        for (auto window = clients.rbegin(); window != clients.rend(); ++window) {
            if (IsLaunch(*window)) {
                window_ = *window;
                break;
            }
        }
    }
}

// Makes a request when the state is not yet the one asked for.
bool Watch::Correct(const std::vector<xcb_window_t>& clients, xcb_window_t active) {
    if (focus_) {
        if (active == window_) {
            return false;
        }
        desktop_.Activate(window_, desktop_.ServerTime(), active);
        return true;
    }
    if (remembered_ == XCB_NONE || Index(clients, remembered_) < 0) {
        return false;
    }
    bool asked = false;
    if (active != remembered_ && (active == window_ || IsLaunch(active))) {
        desktop_.Activate(remembered_, desktop_.ServerTime(), active);
        asked = true;
    }
    if (Index(clients, window_) > Index(clients, remembered_)) {
        desktop_.StackBelow(window_, remembered_);
        asked = true;
    }
    return asked;
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
