// Runs a program as a child process and collects what it writes.
#ifndef KORVEX_TESTS_SUPPORT_CHILDPROCESS_H
#define KORVEX_TESTS_SUPPORT_CHILDPROCESS_H

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace korvextest {

enum class StdoutTarget {
    kPipe,        // collected into Result::out
    kDevFull,     // every write fails with ENOSPC
    kClosedPipe,  // a pipe whose reading end is already closed
};

struct ChildOptions {
    // The whole environment, NAME=VALUE; this process's ASAN_OPTIONS,
    // UBSAN_OPTIONS and LSAN_OPTIONS are added where it does not set them.
    std::vector<std::string> environment;
    StdoutTarget stdoutTarget = StdoutTarget::kPipe;
    // Standard streams (0, 1, 2) the child starts with closed, as after a
    // shell's <&- or >&-.
    std::vector<int> closedStreams;
    rlim_t addressSpaceLimit = 0;  // bytes; 0 for none
    // Signals the child starts with ignored, and blocked, as a caller under
    // nohup or with SIGPIPE ignored hands on through its exec.
    std::vector<int> ignoredSignals;
    std::vector<int> blockedSignals;
    std::string workingDirectory;  // empty: the caller's
    // Standard error to /dev/null instead of Result::err, for a child whose
    // own children may keep it open: wine hands every program it starts the
    // Unix standard error of the wine process that started it.
    bool discardStandardError = false;
    // The watchdog: past this, from the start, the child is killed and its
    // output no longer read, so that a child that hangs, or a program it
    // started that holds its output open, fails the test instead of hanging
    // it (ChildResult::timedOut).  Zero waits for ever.
    std::chrono::milliseconds deadline{0};
    // The child runs without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, so that
    // file modes hold for it even as root; it keeps its user.
    bool withoutFileAccessOverride = false;
    // Fixture folders bound over the machine's own, as (fixture, folder)
    // pairs, in a mount namespace of the child's own: a program that reads
    // fixed system folders reads the fixture there, and nothing else sees it.
    // Needs PrivateMountsAvailable().
    std::vector<std::pair<std::string, std::string>> mountedOver;
};

struct ChildResult {
    std::string out;
    std::string err;
    int status = -1;        // the exit status, or 128 + the signal that ended it
    bool timedOut = false;  // the deadline passed before the output ended
};

// Whether this process may give a child mounts of its own: as root, or
// through a user namespace.
bool PrivateMountsAvailable();

// execve's argv or envp: pointers into `strings`, then a null; valid while
// `strings` is.
std::vector<char*> ExecPointers(const std::vector<std::string>& strings);

// argv[0] is the program's path.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options);

// The environment that runs wine in `prefix`, quietly and without a display,
// followed by `extra` (NAME=VALUE each).
std::vector<std::string> WineEnvironment(const std::string& prefix,
                                         const std::vector<std::string>& extra);

// The name by which a program under wine reaches the file at a Unix path:
// drive Z: is the Unix root.
std::string WinePath(const std::string& unixPath);

// A child's output split at its newlines, without them.
std::vector<std::string> Lines(const std::string& text);

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_CHILDPROCESS_H
