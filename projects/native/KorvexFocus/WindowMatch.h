// Whether a window belongs to a launched program, from what the window says
// of itself.  The standard library only.
#ifndef OXBEL_KORVEX_FOCUS_WINDOWMATCH_H
#define OXBEL_KORVEX_FOCUS_WINDOWMATCH_H

#include <string>
#include <vector>

namespace oxbel {
namespace korvex {
namespace focus {

// What the helper knows of the launch it watches.
struct Launch {
    long pid = 0;
    std::string startupId;
    std::string wmClass;
};

// What a top-level window says of itself.
struct WindowFacts {
    // _NET_WM_PID, then its parent, and so on up (empty without the property).
    std::vector<long> pidAndAncestors;
    std::string startupId;  // _NET_STARTUP_ID
    std::string instance;   // WM_CLASS, its two parts
    std::string className;
};

// A window is the launch's when its process is the launched one or descends
// from it, when it carries the launch's startup identifier, or when either
// part of its WM_CLASS is the launch's class (as window managers match a
// startup sequence's WMCLASS: ignoring ASCII case).  The class is what
// recognises a program that speaks no startup notification and forks away,
// and an application already running that opens or shows a window for it.
bool IsLaunchWindow(const WindowFacts& window, const Launch& launch);

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_WINDOWMATCH_H
