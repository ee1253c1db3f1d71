// The X server's desktop as an EWMH window manager describes it, the events
// that tell of its changes, and the requests that a pager may make of it.
// Uses xcb, xcb-ewmh and the standard library.
#ifndef OXBEL_KORVEX_FOCUS_DESKTOP_H
#define OXBEL_KORVEX_FOCUS_DESKTOP_H

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <deque>
#include <memory>
#include <vector>

#include "WindowMatch.h"

namespace oxbel {
namespace korvex {
namespace focus {

// An event, freed with it.
struct FreeEvent {
    void operator()(xcb_generic_event_t* event) const;
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

class Desktop {
  public:
    // The display DISPLAY names, when it answers and an EWMH window manager
    // runs on its default screen; nothing otherwise.  The root's property
    // changes and its children's creation and stacking are reported as
    // events.
    static std::unique_ptr<Desktop> Connect();

    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop();

    xcb_connection_t* Connection() const { return connection_; }
    int ScreenNumber() const { return screenNumber_; }
    xcb_window_t Root() const { return root_; }
    bool Broken() const { return xcb_connection_has_error(connection_) != 0; }

    // The next event already received, or read without waiting; nothing
    // when none is there.  `queuedOnly` reads nothing from the connection.
    Event NextEvent(bool queuedOnly = false);

    // _NET_ACTIVE_WINDOW, XCB_NONE when no window is active.
    xcb_window_t ActiveWindow();
    // _NET_CLIENT_LIST.
    std::vector<xcb_window_t> Clients();
    WindowFacts Facts(xcb_window_t window);
    // The root's child that holds window (its frame), XCB_NONE when it is gone.
    xcb_window_t FrameOf(xcb_window_t window);
    // The root's children, bottom first: the stacking order as the server
    // has it, whether or not the window manager's lists follow it.
    std::vector<xcb_window_t> StackingOrder();

    // The server's current time: the time of a property change on a window
    // of this process's own.  Events read meanwhile are kept for NextEvent.
    xcb_timestamp_t ServerTime();
    // The latest server time seen in an event (or ServerTime's).
    xcb_timestamp_t LastTime() const { return lastTime_; }

    // Asks the window manager, as a pager does (source indication 2), to
    // activate window, or to stack `restacked` right below sibling.
    void Activate(xcb_window_t window, xcb_timestamp_t time, xcb_window_t active);
    void StackBelow(xcb_window_t restacked, xcb_window_t sibling);

    // Reports the keyboard focus entering or leaving window, and with
    // `properties` its property changes too (replacing what was reported).
    void WatchFocus(xcb_window_t window, bool properties = false);
    // The window that has the keyboard focus, and giving it to a window.
    xcb_window_t InputFocus();
    void GiveInputFocus(xcb_window_t window);

    // Reports (or stops reporting) a window's property changes.
    void WatchProperties(xcb_window_t window, bool watch);
    // _NET_WM_USER_TIME 0: the window's program says no user action asked
    // for it, and a window manager that honours it does not focus it.
    void SetNoUserTime(xcb_window_t window);

    xcb_atom_t ActiveAtom() const { return ewmh_._NET_ACTIVE_WINDOW; }
    xcb_atom_t ClientListAtom() const { return ewmh_._NET_CLIENT_LIST; }
    xcb_atom_t StackingAtom() const { return ewmh_._NET_CLIENT_LIST_STACKING; }
    xcb_atom_t PidAtom() const { return ewmh_._NET_WM_PID; }
    xcb_atom_t StartupIdAtom() const { return startupIdAtom_; }

  private:
    Desktop(xcb_connection_t* connection, int screenNumber) noexcept
        : connection_(connection), screenNumber_(screenNumber) {}
    void Seen(const xcb_generic_event_t& event);

    xcb_connection_t* connection_;
    int screenNumber_;
    xcb_window_t root_ = XCB_NONE;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_window_t timeWindow_ = XCB_NONE;
    xcb_atom_t timeAtom_ = XCB_NONE;
    xcb_atom_t startupIdAtom_ = XCB_NONE;
    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    std::deque<Event> kept_;
};

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_DESKTOP_H
