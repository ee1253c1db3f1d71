// The focus helper of a launch on X11: a program of its own beside the
// library, so that no X library is loaded by the library (and so by the
// commands that never launch).  Uses linux/HeldLaunch, POSIX calls, dladdr and
// the standard library.
#ifndef OXBEL_KORVEX_LINUX_FOCUSHELPER_H
#define OXBEL_KORVEX_LINUX_FOCUSHELPER_H

#include <string>

#include "HeldLaunch.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

// The helper's path: KorvexControl/NAME in the folder of the file that holds
// this code (the library, installed or built); empty when it is not there.
std::string FocusHelperPath(const char* name = "KorvexFocus");

// When DISPLAY is set, starts the helper detached, like a launched program,
// with a copy of the held program's hold: it announces the launch to the X
// server, hands the program its startup identifier through the hold and
// closes it at once (or ends within a second when the server does not
// answer), then watches for the program's window, gives or takes back the
// focus as `focus` asks, and ends by itself within a bounded time.  The
// program's windows are recognised by its pid (or a descendant's), its
// startup identifier and wmClass (the entry's StartupWMClass, else the
// program's file name).  Nothing happens without DISPLAY or the helper.
void StartFocusHelper(const HeldLaunch& program, bool focus, const std::string& programPath,
                      const std::string& wmClass);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_FOCUSHELPER_H
