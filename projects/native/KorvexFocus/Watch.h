// The watch of one launch on the desktop: which window is the launch's, and
// the requests that give it the focus or take the focus back from it.  Uses
// xcb and the standard library.
#ifndef OXBEL_KORVEX_FOCUS_WATCH_H
#define OXBEL_KORVEX_FOCUS_WATCH_H

#include <xcb/xcb.h>

#include <vector>

#include "Desktop.h"
#include "WindowMatch.h"

namespace oxbel {
namespace korvex {
namespace focus {

class Watch {
  public:
    // remembered: the window to keep active for a launch without focus (none
    // for a launch with focus); known: the windows managed before the launch.
    Watch(Desktop& desktop, bool focus, Launch launch, xcb_window_t remembered,
          std::vector<xcb_window_t> known);

    // Polls the desktop until kSettle after the launch's window was found
    // (longer while requests are still made), or kWatch from the start,
    // making the requests that the focus asks for.
    void Run();

  private:
    bool IsLaunch(xcb_window_t window);
    void Find(const std::vector<xcb_window_t>& clients, xcb_window_t active);
    bool Correct(const std::vector<xcb_window_t>& clients, xcb_window_t active);

    Desktop& desktop_;
    const bool focus_;
    const Launch launch_;
    const xcb_window_t remembered_;
    const xcb_window_t initialActive_;
    std::vector<xcb_window_t> known_;
    xcb_window_t window_ = XCB_NONE;
    bool searchedRunning_ = false;
};

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_WATCH_H
