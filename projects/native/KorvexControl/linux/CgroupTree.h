// The processes in an application's systemd units, found through the cgroup
// trees that carry unit names: the cgroup v2 hierarchy and the name=systemd v1
// one.  The rules on /proc's and cgroupfs's text are in CgroupTreeText.cpp and
// callable on their own.  Uses POSIX calls and the standard library.
#ifndef OXBEL_KORVEX_LINUX_CGROUPTREE_H
#define OXBEL_KORVEX_LINUX_CGROUPTREE_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "UnitNames.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

// Calls found(pid) for every live process of the caller's (IsOwnLiveProcess)
// other than this one that is in a cgroup named for one of the application's
// units, or in a cgroup below one, until found returns false; each process
// once.  The units are found by name in each tree's root, its slices and the
// caller's user manager (user@UID.service of its real user ID), at any depth
// through those; other units and other users' managers are not entered, and
// only the units' cgroups' process lists are read.
void ForEachProcessInUnitsOf(const ApplicationUnits& application,
                             const std::function<bool(pid_t)>& found);

// The pure parts.

// The mount points of the cgroup hierarchies that name units, from
// /proc/self/mountinfo's text: every cgroup2 mount and every cgroup (v1) mount
// with the name=systemd option, one mount for each hierarchy (of a hierarchy
// mounted twice, the mount of the folder nearest its root; the first of
// equals).
std::vector<std::string> UnitHierarchyMounts(std::string_view mountinfo);

// The process IDs of a cgroup.procs text, one a line; other lines skipped.
std::vector<pid_t> ProcessIdsOfList(std::string_view procs);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_CGROUPTREE_H
