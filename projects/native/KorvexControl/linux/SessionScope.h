// A launched program placed in a transient systemd scope of its own, through
// the systemd user manager on the session bus, so that the caller's unit (a
// terminal's scope, a script's service) does not take it for its own.  The
// D-Bus client is sd-bus, loaded from libsystemd only when a launch finds a
// session bus, so that nothing else pays for loading it.  Uses the other
// linux/ parts, POSIX calls and the standard library.
#ifndef OXBEL_KORVEX_LINUX_SESSIONSCOPE_H
#define OXBEL_KORVEX_LINUX_SESSIONSCOPE_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

// The launcher word of the scopes this library makes.
constexpr std::string_view kScopeLauncher = "korvex";

// The session bus's address in a launch environment (NAME=VALUE strings):
// DBUS_SESSION_BUS_ADDRESS when it is set and not empty, else
// unix:path=$XDG_RUNTIME_DIR/bus when isSocket finds a socket there (an
// absolute XDG_RUNTIME_DIR only); empty when there is none.  No bus is ever
// started for it: an X11 "autolaunch:" address is one that sd-bus cannot
// reach.
std::string SessionBusAddress(const std::vector<std::string>& environment,
                              bool (*isSocket)(const std::string& path));

// Asks the systemd user manager on the session bus of `environment` for the
// scope app-korvex-<escaped desktopId>-<pid>.scope in app.slice holding pid
// (StartTransientUnit with PIDs, Slice and CollectMode=inactive-or-failed, job
// mode "fail"), and waits until its start job is done: the manager moves the
// process when the job runs, after it has answered.  Everything, from loading
// sd-bus on, takes at most `bound`.  True when the scope started; false, with
// the process left where it is, without a bus or libsystemd, without a
// manager, on an error, or when nothing answered within the bound.
bool PlaceInOwnScope(std::string_view desktopId, pid_t pid,
                     const std::vector<std::string>& environment, std::chrono::milliseconds bound);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_SESSIONSCOPE_H
