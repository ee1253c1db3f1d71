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

// The session bus's address in a launch environment (NAME=VALUE strings), when
// it is a local socket: DBUS_SESSION_BUS_ADDRESS when it is set and not empty,
// else unix:path=$XDG_RUNTIME_DIR/bus when isOwnSocket finds there a socket of
// this process's user (an absolute XDG_RUNTIME_DIR only).  Empty when there is
// none, and when the variable names anything but local sockets: a transport
// that runs a program (unixexec:, autolaunch:, launchd:), resolves a name or
// leaves the machine (tcp:, nonce-tcp:), or makes a socket (unix:tmpdir=).
std::string SessionBusAddress(const std::vector<std::string>& environment,
                              bool (*isOwnSocket)(const std::string& path));

// Whether a D-Bus address is one or more local sockets, each "unix:" with a
// path= or an abstract= and at most a guid= besides.
bool IsLocalSocketAddress(std::string_view address);

// Asks the systemd user manager on the session bus of `environment` for the
// scope app-korvex-<escaped desktopId>-<pid>.scope in app.slice holding pid
// (StartTransientUnit with PIDs, Slice and CollectMode=inactive-or-failed, job
// mode "fail"), and waits until its start job is done: the manager moves the
// process when the job runs, after it has answered.  Everything, from loading
// sd-bus on, takes at most `bound`.  True when the scope started; false, with
// the process left where it is, without a bus or libsystemd, without a
// manager, on an error, or when nothing answered within the bound.  A manager
// that joins the bus within the bound is asked once it has: the connection
// may have started a socket-activated bus, which the manager joins later.
bool PlaceInOwnScope(std::string_view desktopId, pid_t pid,
                     const std::vector<std::string>& environment, std::chrono::milliseconds bound);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_SESSIONSCOPE_H
