/*
 * Starts, finds, kills and reaps child processes, taking parents and states from /proc instead of
 * keeping a list. StopAllChildren and NoChildrenLeft both rely on ChildPids, so they also cover
 * children that no caller recorded. Waits go through PollUntil, except in StartWithUserIds, which
 * waits on a pipe.
 */
#include "Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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
    // Asked before the clock is read, so a deadline of zero still gets one check.
    while (!done()) {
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
    // In `7 (a) b) S 42 ...` the last ")" is followed by a blank, the state and a blank, so the
    // parent's number begins 4 past it.
    return close == std::string::npos ? 0 : atoi(stat.c_str() + close + 4);
}

std::vector<pid_t> ChildPids() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return pids;
    }
    while (const dirent* entry = readdir(proc)) {
        // Names that are not numbers, such as "self", give 0 and are passed over.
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
        // ECHILD alone does not end the wait: the process may still exist under another parent and
        // be handed to this one later.
        return reaped == pid || (reaped < 0 && errno == ECHILD && ProcessState(pid) == 0);
    });
}

pid_t StartWithUserIds(const std::vector<std::string>& argv, uid_t real, uid_t effective) {
    std::vector<char*> pointers;
    for (const std::string& word : argv) {
        pointers.push_back(const_cast<char*>(word.c_str()));
    }
    pointers.push_back(nullptr);
    // The pipe's writing end closes at the exec: the parent then sees its end.
    int executed[2];
    if (pipe2(executed, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(executed[0]);
        if (setresuid(real, effective, effective) == 0) {
            execv(pointers[0], pointers.data());
        }
        const char failed = 1;
        (void)!write(executed[1], &failed, 1);
        _exit(127);
    }
    // With this end left open, the read below would not see end of file after the exec.
    close(executed[1]);
    // The watchdog: a child that has neither executed nor failed in 10 s.
    pollfd end = {executed[0], POLLIN, 0};
    char failed = 0;
    ssize_t got = -1;
    if (pid > 0 && poll(&end, 1, 10000) == 1) {
        got = read(executed[0], &failed, 1);
    }
    close(executed[0]);
    // 0 is end of file, as after an exec; 1 means the child's failure byte came, and -1 a timeout
    // or a failed call.
    if (pid > 0 && got != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

bool StopAllChildren(std::chrono::steady_clock::duration deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool all = true;
    for (const pid_t pid : ChildPids()) {
        const auto left = std::max(end - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration::zero());
        // The call stands first, so that one failure does not leave the remaining children
        // unkilled.
        all = StopAndReap(pid, left) && all;
    }
    return all;
}

bool NoChildrenLeft(std::chrono::steady_clock::duration deadline) {
    return PollUntil(deadline, [] {
        // Zombies count in ChildPids, so they are reaped before it is asked.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return ChildPids().empty();
    });
}

}  // namespace korvextest
