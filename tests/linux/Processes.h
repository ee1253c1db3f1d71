// This process's children and their states, read from /proc.
#ifndef KORVEX_TESTS_LINUX_PROCESSES_H
#define KORVEX_TESTS_LINUX_PROCESSES_H

#include <sys/types.h>

#include <chrono>
#include <functional>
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

}  // namespace korvextest

#endif  // KORVEX_TESTS_LINUX_PROCESSES_H
