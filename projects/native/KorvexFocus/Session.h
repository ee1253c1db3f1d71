// The launches in progress on one display, watched through one connection:
// one notion of the user's window for all of them, and the requests that
// keep it (launches without focus) or give the focus to a launch's window.
// Uses xcb and the standard library.
#ifndef OXBEL_KORVEX_FOCUS_SESSION_H
#define OXBEL_KORVEX_FOCUS_SESSION_H

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Desktop.h"
#include "Rendezvous.h"
#include "Watch.h"
#include "Watchdog.h"
#include "WindowMatch.h"

namespace oxbel {
namespace korvex {
namespace focus {

class Session {
  public:
    using Clock = std::chrono::steady_clock;

    // listener: the display's claimed rendezvous (-1: launches of this
    // process's own only).  The watchdog is kept armed for what is watched.
    Session(Desktop& desktop, int listener, Watchdog& watchdog);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Announces the launch's startup sequence, hands its identifier to the
    // program through the hold (closing it) and watches the launch.
    void Add(const LaunchRequest& request);

    // Watches until no launch is left (taking over launches that are handed
    // to the rendezvous meanwhile), then gives up the rendezvous.
    void Run();

  private:
    void Handle(const xcb_generic_event_t& event);
    void Prevent(xcb_window_t window);
    void FocusLeftUser();
    void TakeBack(xcb_window_t thief);
    void SetUser(xcb_window_t window);
    void Update();
    const WindowFacts& FactsOf(xcb_window_t window);
    Watch* OwnerOf(xcb_window_t window);
    bool IsBackground(xcb_window_t window) const;
    void Assign(xcb_window_t window, Clock::time_point now);
    void CorrectWithoutFocus(xcb_window_t active, const std::vector<xcb_window_t>& clients);
    void CorrectWithFocus(Watch& watch, xcb_window_t active);

    Desktop& desktop_;
    int listener_;
    Watchdog& watchdog_;
    std::vector<std::unique_ptr<Watch>> watches_;
    // The window the user works in: the active one unless a launch's.
    xcb_window_t user_ = XCB_NONE;
    xcb_window_t lastActive_ = XCB_NONE;
    // Every window that was the user's: never a launch's, whatever its class.
    std::unordered_set<xcb_window_t> users_;
    xcb_window_t focusWatched_ = XCB_NONE;
    // The windows taken as launches', with the launch's focus.
    std::unordered_map<xcb_window_t, bool> launched_;
    // What the managed windows say of themselves, read once each.
    std::unordered_map<xcb_window_t, WindowFacts> facts_;
    // Top-level windows made during a launch without focus, not yet
    // managed: one of the launch's gets its user time set before it maps.
    std::unordered_set<xcb_window_t> unmapped_;
    // Those of them found to be a launch's without focus: the keyboard
    // entering one is given back at once.
    std::unordered_set<xcb_window_t> prevented_;
    // The keyboard given back directly, and how often it may be.
    int focusGiven_ = 0;
    int maxFocusGiven_ = 0;
};

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_SESSION_H
