/*
 * Finds and ends child processes by scanning /proc, with no list kept of what was started. Parent
 * and state are parsed afresh from the stat file at each call, and waiting is done by polling
 * against the steady clock. Stopping all children takes one snapshot of them, then kills and reaps
 * them in turn on a shared deadline.
 */
#include "Processes.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "TestFiles.h"

namespace korvextest {
namespace {

// /proc/PID/stat.  A process name may hold ")" and blanks, so the fields
// after the name are found from the last ")".
std::string Stat(pid_t pid) {
    return ReadFile("/proc/" + std::to_string(pid) + "/stat");
}

}  // namespace

bool PollUntil(std::chrono::steady_clock::duration deadline, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        // The condition is tested before the clock, so even a zero deadline gives it one try.
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

pid_t ParentOf(pid_t pid) {
    const std::string stat = Stat(pid);
    const std::size_t close = stat.rfind(')');
    // After the last ")" come a blank, the state letter and a blank, so the parent starts at close
    // + 4: "7 (a) b) S 12" gives 12.
    return close == std::string::npos ? 0 : atoi(stat.c_str() + close + 4);
}

std::vector<pid_t> ChildPids() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return pids;
    }
    while (const dirent* entry = readdir(proc)) {
        // atoi turns names such as "self" into 0, which leaves only the numbered folders.
        const pid_t pid = atoi(entry->d_name);
        if (pid > 0 && ParentOf(pid) == getpid()) {
            pids.push_back(pid);
        }
    }
    closedir(proc);
    return pids;
}

char ProcessState(pid_t pid) {
    const std::string stat = Stat(pid);
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool StopAndReap(pid_t pid, std::chrono::steady_clock::duration deadline) {
    kill(pid, SIGKILL);
    return PollUntil(deadline, [pid] {
        const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
        // ECHILD alone does not end the wait, since the process may yet be re-parented here; it
        // must have left /proc as well.
        return reaped == pid || (reaped < 0 && errno == ECHILD && ProcessState(pid) == 0);
    });
}

bool StopAllChildren(std::chrono::steady_clock::duration deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool all = true;
    for (const pid_t pid : ChildPids()) {
        const auto left = std::max(end - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration::zero());
        // The call stands left of && so that later children are still killed after one has failed.
        all = StopAndReap(pid, left) && all;
    }
    return all;
}

bool NoChildrenLeft(std::chrono::steady_clock::duration deadline) {
    return PollUntil(deadline, [] {
        // Zombies stay listed in /proc under their parent, so ended children are collected before
        // looking.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return ChildPids().empty();
    });
}

}  // namespace korvextest
