// The focus of a launch in a Wayland session: which focus helper runs, and
// starting the Wayland one, a program of its own beside the library (like
// the X11 helper) so that the library loads no Wayland or D-Bus library for
// it.  Uses linux/FocusHelper, linux/HeldLaunch, POSIX calls and the standard
// library.
#ifndef OXBEL_KORVEX_LINUX_WAYLANDFOCUS_H
#define OXBEL_KORVEX_LINUX_WAYLANDFOCUS_H

#include <string>

#include "HeldLaunch.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

// Starts what keeps or gives the focus for this launch:
//   - WAYLAND_DISPLAY set, false: the Wayland helper KorvexWaylandFocus (on
//     sway and KWin it covers the XWayland windows too; elsewhere it hands
//     over to the X11 helper when DISPLAY is set);
//   - WAYLAND_DISPLAY set, true, an inherited XDG_ACTIVATION_TOKEN: nothing,
//     as the program presents the token (the X11 helper's identifier would
//     take its place);
//   - else the X11 helper, as StartFocusHelper says.
void StartFocusHelpers(const HeldLaunch& program, bool focus, const std::string& programPath,
                       const std::string& wmClass);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_WAYLANDFOCUS_H
