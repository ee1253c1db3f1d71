// The launch a helper looks after: the held program, and its windows'
// processes (the program or a descendant).  Uses KorvexFocusRules.
#ifndef OXBEL_KORVEX_WAYLANDFOCUS_LAUNCH_H
#define OXBEL_KORVEX_WAYLANDFOCUS_LAUNCH_H

#include <algorithm>
#include <vector>

#include "Processes.h"

namespace oxbel {
namespace korvex {
namespace wayland_focus {

// For 1.5 s after the launch's window came (longer while it is corrected),
// at most 15 s in all.
constexpr int kSettleMilliseconds = 1500;
constexpr int kWatchMilliseconds = 15000;
// How often a watch looks whether the program ended without a window.
constexpr int kTickMilliseconds = 100;

inline bool IsLaunchProcess(long launchPid, long pid) {
    if (pid <= 0) {
        return false;
    }
    const std::vector<long> line = focus::PidAndAncestors(pid);
    return std::find(line.begin(), line.end(), launchPid) != line.end();
}

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WAYLANDFOCUS_LAUNCH_H
