// A program started detached from this process and held before its exec, so
// that what must know its pid (its unit, its window) is set up before it runs.
// Uses POSIX calls and the standard library.
#ifndef OXBEL_KORVEX_LINUX_HELDLAUNCH_H
#define OXBEL_KORVEX_LINUX_HELDLAUNCH_H

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

class HeldLaunch {
  public:
    // Forks argv[0] (an absolute path) detached from this process: a
    // grandchild in a session of its own, with standard input, output and
    // error on /dev/null whatever this process has open, no other
    // descriptors, and the given environment, in workingFolder (unless
    // empty).  It waits before its exec until Release.  Nothing when no
    // process could be made.
    //
    // keptDescriptor, unless -1, is the one other descriptor the program
    // gets, under the same number: a helper is handed another launch's hold
    // so.
    static std::unique_ptr<HeldLaunch> Start(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment,
                                             const std::string& workingFolder,
                                             int keptDescriptor = -1);

    HeldLaunch(const HeldLaunch&) = delete;
    HeldLaunch& operator=(const HeldLaunch&) = delete;
    // Releases the program unless Release was called.
    ~HeldLaunch();

    pid_t Pid() const { return pid_; }

    // A descriptor (close-on-exec) whose every copy holds the program: a
    // helper given one holds it until the helper closes it or ends.  What is
    // written to it before the last copy closes, at most kEntrySize - 1 bytes
    // of the form NAME=VALUE, is one more entry of the program's environment,
    // in place of any of that name: a helper that set something up for the
    // program tells it so (its startup identifier).
    int HoldDescriptor() const { return holdWrite_; }
    static constexpr std::size_t kEntrySize = 1024;

    // Lets the program go and waits until it has replaced itself with argv[0]
    // (or failed to): true when the exec succeeded.  The kernel's refusal of
    // a file (ENOEXEC: a binary for another machine, a script without "#!")
    // is a failure; no shell is tried in its place.
    bool Release();

  private:
    HeldLaunch(pid_t pid, int holdWrite, int outcomeRead)
        : pid_(pid), holdWrite_(holdWrite), outcomeRead_(outcomeRead) {}

    pid_t pid_;
    int holdWrite_;    // -1 once released
    int outcomeRead_;  // -1 once read
};

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_HELDLAUNCH_H
