// The X server's desktop as an EWMH window manager describes it, and the
// requests that a pager may make of it.  Uses xcb, xcb-ewmh and the standard
// library.
#ifndef OXBEL_KORVEX_FOCUS_DESKTOP_H
#define OXBEL_KORVEX_FOCUS_DESKTOP_H

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>
#include <vector>

#include "WindowMatch.h"

namespace oxbel {
namespace korvex {
namespace focus {

class Desktop {
  public:
    // The display DISPLAY names, when it answers and an EWMH window manager
    // runs on its default screen; nothing otherwise.
    static std::unique_ptr<Desktop> Connect();

    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop();

    xcb_connection_t* Connection() const { return connection_; }
    int ScreenNumber() const { return screenNumber_; }

    // _NET_ACTIVE_WINDOW, XCB_NONE when no window is active.
    xcb_window_t ActiveWindow();
    // _NET_CLIENT_LIST_STACKING (bottom first), else _NET_CLIENT_LIST.
    std::vector<xcb_window_t> Clients();
    WindowFacts Facts(xcb_window_t window);

    // The server's current time: the time of a property change on a window
    // of this process's own.
    xcb_timestamp_t ServerTime();

    // Asks the window manager, as a pager does (source indication 2), to
    // activate window, or to stack `restacked` right below sibling.
    void Activate(xcb_window_t window, xcb_timestamp_t time, xcb_window_t active);
    void StackBelow(xcb_window_t restacked, xcb_window_t sibling);

  private:
    Desktop(xcb_connection_t* connection, int screenNumber) noexcept
        : connection_(connection), screenNumber_(screenNumber) {}

    xcb_connection_t* connection_;
    int screenNumber_;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_window_t timeWindow_ = XCB_NONE;
    xcb_atom_t timeAtom_ = XCB_NONE;
    xcb_atom_t startupIdAtom_ = XCB_NONE;
};

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_DESKTOP_H
