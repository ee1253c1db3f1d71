// This process's children and their states, read from /proc.
#ifndef KORVEX_TESTS_SUPPORT_PROCESSES_H
#define KORVEX_TESTS_SUPPORT_PROCESSES_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korvextest {

// Asks `done` every few milliseconds until it holds; false once `deadline`
// has passed without it.
bool PollUntil(std::chrono::steady_clock::duration deadline, const std::function<bool()>& done);

// The parent of a process, 0 when it is gone.
pid_t ParentOf(pid_t pid);

// This process's children, zombies included.
std::vector<pid_t> ChildPids();

// The state letter of a process, 0 when it is gone.
char ProcessState(pid_t pid);

// Kills a process and reaps it, waiting until `deadline` for it to become this
// process's child: a detached program is re-parented to this subreaper only
// once whatever stood between has ended.  True when it was reaped, or is gone
// and was never this process's to reap.
bool StopAndReap(pid_t pid, std::chrono::steady_clock::duration deadline);

// A user ID that is not root's and owns nothing of the tests (nobody's).
constexpr uid_t kOtherUid = 65534;

// Starts argv (argv[0] the program's path) as a child with these real and
// effective user IDs (needs root), returning once it has executed the
// program; -1 when it could not.
pid_t StartWithUserIds(const std::vector<std::string>& argv, uid_t real, uid_t effective);

// Kills every child and reaps it; false when one was still there at the deadline.
bool StopAllChildren(std::chrono::steady_clock::duration deadline);

// Reaps the children that end until none is left; false when one still runs at
// the deadline.
bool NoChildrenLeft(std::chrono::steady_clock::duration deadline);

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_PROCESSES_H
