// Launching an entry: its argv and environment, worked out by pure functions
// (HeldLaunch starts the program).  Uses xdg/, GLib and the standard library.
#ifndef OXBEL_KORVEX_LINUX_LAUNCHER_H
#define OXBEL_KORVEX_LINUX_LAUNCHER_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xdg/DesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

// The argv of a launch: the entry's Exec words expanded (argv[0] the absolute
// path found), then the words of cmdLine, which no shell ever sees; for a
// Terminal entry, in front of them the first terminal emulator that
// findProgram finds, with its option to run a program.  None for an entry
// without a program, a cmdLine that does not split, or no terminal.
std::optional<std::vector<std::string>> LaunchArgv(const xdg::DesktopEntry& entry,
                                                   const std::string& entryFile,
                                                   std::string_view cmdLine,
                                                   const xdg::ProgramFinder& findProgram);

// A startup-notification identifier whose timestamp 0 asks the window manager
// not to give the window focus; unique per process and moment.
std::string StartupIdWithoutFocus(long processId, long long monotonicMicroseconds);

// The launched program's environment: the inherited one without the X11
// startup identifier (single-use, it belongs to whoever started this process
// and its sequence), with DESKTOP_STARTUP_ID=startupId unless it is empty.
// An inherited Wayland activation token is kept only when passToken is true
// (a launch that is to be focused): it is what the compositor gave for the
// user's action that started this process, which itself has no window to
// spend it on, and it is the only way a Wayland program may take the focus.
// Without a startupId, a passed token is DESKTOP_STARTUP_ID too, where GTK
// reads it (the first one, as getenv finds it).
std::vector<std::string> LaunchEnvironment(std::vector<std::string> inherited,
                                           const std::string& startupId, bool passToken);

// This process's environment, as NAME=VALUE strings.
std::vector<std::string> CurrentEnvironment();

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_LAUNCHER_H
