// The processes that run a program, seen through /proc; and the rules that
// read /proc's text, callable on their own.  Uses xdg/, POSIX calls and the
// standard library.
#ifndef OXBEL_KORVEX_LINUX_PROCESSTABLE_H
#define OXBEL_KORVEX_LINUX_PROCESSTABLE_H

#include <sys/types.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

// The real path of a file, links resolved, or empty.
std::string RealPath(const std::string& path);

// Calls found(pid) for every other process of the caller's that runs one of
// the programs, given by their real paths, until found returns false.  A
// process runs one as its executable, or as the first or second word of its
// command line (a script run by an interpreter), compared after resolving
// symlinks; a relative word, taken against the process's folder, only when
// its last name is a program's file name.  Zombies do not count, nor do
// processes of other users (see IsOwnLiveProcess).
void ForEachProcessOf(const std::vector<std::string>& programs,
                      const std::function<bool(pid_t)>& found);

// Every other process that runs a program, as ForEachProcessOf finds them.
std::vector<pid_t> ProcessesRunning(const std::string& program);

// Whether a process lives and is the caller's: /proc/PID/status, read through
// the descriptor proc of /proc, tells of a live process whose real user ID is
// this process's real user ID.
bool IsOwnLiveProcess(int proc, const std::string& pid);

// The pure parts of the scan.

// The process ID that a /proc entry's name gives, or none for other entries.
std::optional<pid_t> ProcessIdOfName(const char* name);

// Whether /proc/PID/stat's text tells of a live process: its state, after the
// last ")" that ends the command name, is neither zombie nor dead.
bool IsLiveStat(std::string_view stat);

// The real user ID of a live process, from /proc/PID/status's text: the first
// ID of its Uid line, when its State is neither zombie nor dead; none for a
// zombie or a dead process, and when either line is missing or malformed.
std::optional<uid_t> LiveProcessRealUid(std::string_view status);

// The first two NUL-separated words of /proc/PID/cmdline's text (empty ones
// as they are), the last one possibly cut short.
std::array<std::string_view, 2> FirstCommandWords(std::string_view cmdline);

// The executable that /proc/PID/exe's target names.  The kernel adds
// " (deleted)" to the target of a program that was removed; the mark is taken
// off unless a file of the marked name exists, as exists tells.
std::string ExecutableOfLink(std::string target, bool (*exists)(const std::string& path));

// The path at which a command word names a file: an absolute word as it is; a
// relative one against the process's folder, the text of its cwd link when
// that is absolute, else the link itself.
std::string CommandWordPath(std::string_view word, std::string_view cwd, std::string_view pid);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_PROCESSTABLE_H
