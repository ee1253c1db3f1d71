// What shows that an entry's application runs, and the processes that do: the
// programs it runs as and the systemd units that launchers, Flatpak and snapd
// place it in.  Uses xdg/, the other linux/ parts and the standard library.
#ifndef OXBEL_KORVEX_LINUX_RUNNINGAPPLICATION_H
#define OXBEL_KORVEX_LINUX_RUNNINGAPPLICATION_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "UnitNames.h"
#include "xdg/DesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

struct RunningSignature {
    std::vector<std::string> programs;  // real paths
    ApplicationUnits units;
};

// The signature of the entry of a desktop-file ID (without ".desktop").
// Programs: Exec's program, and for an env command line also the program that
// env runs, found as env and execvp find it (EnvProgramPaths) from the entry's
// Path, or else from the current folder; none for a
// Flatpak entry (X-Flatpak) or a Snap entry (X-SnapInstanceName), whose Exec
// runs only a wrapper that serves every application.  Units: those of the ID,
// of X-Flatpak, and of the snap application that the snap's command names
// (X-Snap-Exec's first word, else the program that Exec runs).
RunningSignature SignatureOf(std::string_view desktopId, const xdg::DesktopEntry& entry,
                             const std::vector<std::string>& programFolders);

// Calls found(pid) for every other live process that runs one of the programs
// or is in one of the units, once each, until found returns false.
void ForEachProcessOfApplication(const RunningSignature& signature,
                                 const std::function<bool(pid_t)>& found);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_RUNNINGAPPLICATION_H
