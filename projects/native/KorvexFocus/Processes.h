// The processes behind windows, read from /proc.  Uses POSIX calls and the
// standard library.
#ifndef OXBEL_KORVEX_FOCUS_PROCESSES_H
#define OXBEL_KORVEX_FOCUS_PROCESSES_H

#include <vector>

namespace oxbel {
namespace korvex {
namespace focus {

// pid, then its parent, and so on up to (not including) pid 1; empty for a
// process that is gone.
std::vector<long> PidAndAncestors(long pid);

// Whether a process has ended: gone, or a zombie.
bool HasEnded(long pid);

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_PROCESSES_H
