// Runs a program as a child process and collects what it writes.
#ifndef KORVEX_TESTS_CHILDPROCESS_H
#define KORVEX_TESTS_CHILDPROCESS_H

#include <sys/resource.h>
#include <string>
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
    rlim_t addressSpaceLimit = 0;  // bytes; 0 for none
    std::string workingDirectory;  // empty: the caller's
    // Standard error to /dev/null instead of Result::err, for a child whose
    // own children may keep it open: wine hands every program it starts the
    // Unix standard error of the wine process that started it.
    bool discardStandardError = false;
};

struct ChildResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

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

#endif  // KORVEX_TESTS_CHILDPROCESS_H
