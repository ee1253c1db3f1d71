// The held launch: a double fork whose grandchild waits on a pipe before its
// exec and reports a failed exec on another.  Uses POSIX and Linux calls and
// the standard library.
#include "HeldLaunch.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Everything between fork and exec is async-signal-safe: another thread of
// the caller may have held any lock (the allocator's too) at the fork.

void CloseQuietly(int fd) {
    if (fd >= 0) {
        close(fd);
    }
}

// A close-on-exec copy of fd numbered 3 or above, with fd closed: a pipe made
// while this process had 0, 1 or 2 closed would otherwise take one of them,
// and the child's /dev/null would then replace it.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool MakePipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    ends[0] = AboveStandardStreams(ends[0]);
    ends[1] = AboveStandardStreams(ends[1]);
    if (ends[0] < 0 || ends[1] < 0) {
        CloseQuietly(ends[0]);
        CloseQuietly(ends[1]);
        return false;
    }
    return true;
}

bool WriteWhole(int fd, std::int32_t value) {
    ssize_t n;
    do {
        n = write(fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof value);
}

// 1 when a whole value was read, 0 at the end of the pipe, -1 otherwise.
int ReadWhole(int fd, std::int32_t& value) {
    char* into = reinterpret_cast<char*>(&value);
    std::size_t done = 0;
    while (done < sizeof value) {
        const ssize_t n = read(fd, into + done, sizeof value - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return done == 0 && n == 0 ? 0 : -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return 1;
}

// Closes every descriptor from 3 up but those of keep (each above 2, or -1).
void CloseAllBut(int keep0, int keep1, int keep2) {
    int keep[3] = {keep0, keep1, keep2};
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (keep[j] < keep[i]) {
                const int lower = keep[j];
                keep[j] = keep[i];
                keep[i] = lower;
            }
        }
    }
    const auto closeRange = [](unsigned first, unsigned last) {
        return first > last || close_range(first, last, 0) == 0;
    };
    bool closed = true;
    unsigned first = 3;
    for (const int fd : keep) {
        if (fd >= 3) {
            closed = closed && closeRange(first, static_cast<unsigned>(fd) - 1);
            first = static_cast<unsigned>(fd) + 1;
        }
    }
    if (closed && closeRange(first, ~0U)) {
        return;
    }
    rlimit limit{};
    const int end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? static_cast<int>(limit.rlim_cur)
                        : 65536;
    for (int fd = 3; fd < end; ++fd) {
        if (fd != keep0 && fd != keep1 && fd != keep2) {
            close(fd);
        }
    }
}

// Standard input, output and error on /dev/null, open or closed before.
bool NullStandardStreams() {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        return false;
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if (fd != null && dup2(null, fd) != fd) {
            return false;
        }
    }
    if (null > 2) {
        close(null);
    }
    return true;
}

// Reads the hold until every copy of its other end is closed, keeping what
// was written NUL-terminated in entry; empty when it did not fit.
void AwaitRelease(int holdRead, char* entry, std::size_t size) {
    std::size_t used = 0;
    bool overflow = false;
    for (;;) {
        char discard;
        const bool room = used + 1 < size;
        const ssize_t n =
            room ? read(holdRead, entry + used, size - 1 - used) : read(holdRead, &discard, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            break;
        }
        if (n > 0 && room) {
            used += static_cast<std::size_t>(n);
        } else if (n > 0) {
            overflow = true;
        }
    }
    entry[overflow ? 0 : used] = '\0';
}

// Puts entry (NAME=VALUE) in place of envp's entry of that name, or in the
// spare slot after envp's last entry.
void PutEntry(char** envp, char* entry) {
    std::size_t name = 0;
    while (entry[name] != '\0' && entry[name] != '=') {
        ++name;
    }
    if (name == 0 || entry[name] != '=') {
        return;
    }
    std::size_t at = 0;
    for (; envp[at] != nullptr; ++at) {
        std::size_t same = 0;
        while (same <= name && envp[at][same] == entry[same]) {
            ++same;
        }
        if (same > name) {
            break;
        }
    }
    if (envp[at] == nullptr) {
        envp[at + 1] = nullptr;
    }
    envp[at] = entry;
}

// The kernel tells which signals are ignored or caught (SigIgn and SigCgt in
// /proc/self/status, a bit per signal): only those are set back, one call
// each instead of one per signal.  Without /proc, every signal is.
bool HexMask(const char* text, std::size_t size, const char* key, std::uint64_t& mask) {
    const std::size_t keySize = std::strlen(key);
    for (std::size_t at = 0; at + keySize <= size; ++at) {
        if ((at == 0 || text[at - 1] == '\n') && std::memcmp(text + at, key, keySize) == 0) {
            mask = 0;
            std::size_t digits = 0;
            for (std::size_t i = at + keySize; i < size && digits < 16; ++i, ++digits) {
                const char c = text[i];
                const int value = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                         : -1;
                if (value < 0) {
                    break;
                }
                mask = (mask << 4) | static_cast<std::uint64_t>(value);
            }
            return digits > 0;
        }
    }
    return false;
}

std::uint64_t NonDefaultSignals() {
    char status[4096];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    std::size_t size = 0;
    if (fd >= 0) {
        while (size < sizeof status) {
            const ssize_t n = read(fd, status + size, sizeof status - size);
            if (n > 0) {
                size += static_cast<std::size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        close(fd);
    }
    std::uint64_t ignored = 0;
    std::uint64_t caught = 0;
    if (!HexMask(status, size, "SigIgn:\t", ignored) ||
        !HexMask(status, size, "SigCgt:\t", caught)) {
        return ~std::uint64_t{0};
    }
    return ignored | caught;
}

// Default dispositions and an empty mask, as a desktop launcher's program
// starts: what this process ignores or blocks (a caller's SIGPIPE, SIGHUP under
// nohup) would otherwise pass on through the exec.
void DefaultSignals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    const std::uint64_t set = NonDefaultSignals();
    for (int signal = 1; signal < NSIG && signal <= 64; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP && (set >> (signal - 1) & 1) != 0) {
            sigaction(signal, &dfl, nullptr);  // the C library's own refuse, and keep theirs
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void RunHeld(char* const argv[], char** envp, const char* workingFolder, int holdRead,
                          int outcomeWrite, int kept, char* entry) {
    DefaultSignals();
    setsid();
    if (!NullStandardStreams()) {
        WriteWhole(outcomeWrite, errno);
        _exit(127);
    }
    CloseAllBut(holdRead, outcomeWrite, kept);
    if (kept >= 0 && fcntl(kept, F_SETFD, 0) != 0) {
        WriteWhole(outcomeWrite, errno);
        _exit(127);
    }
    AwaitRelease(holdRead, entry, HeldLaunch::kEntrySize);
    close(holdRead);
    PutEntry(envp, entry);
    if (workingFolder != nullptr && chdir(workingFolder) != 0) {
        WriteWhole(outcomeWrite, errno);
        _exit(127);
    }
    execve(argv[0], argv, envp);
    WriteWhole(outcomeWrite, errno);
    _exit(127);
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        // execve takes non-const strings but does not change them.
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    // The end, and a spare slot for the entry a helper may add.
    pointers.push_back(nullptr);
    pointers.push_back(nullptr);
    return pointers;
}

// What the intermediate child needs; it lives in the caller's memory, which
// the intermediate shares.
struct Intermediate {
    char* const* argv;
    char** envp;
    const char* folder;
    int hold[2];
    int outcome[2];
    int kept;
    char* entry;
};

// The intermediate child: forks the program and reports its pid (or a failed
// fork as 0) and ends at once, so that the program is no child of the caller.
int RunIntermediate(void* data) {
    const Intermediate& launch = *static_cast<const Intermediate*>(data);
    close(launch.hold[1]);
    close(launch.outcome[0]);
    const pid_t program = fork();
    if (program == 0) {
        RunHeld(launch.argv, launch.envp, launch.folder, launch.hold[0], launch.outcome[1],
                launch.kept, launch.entry);
    }
    WriteWhole(launch.outcome[1], program > 0 ? program : 0);
    _exit(0);
}

// The intermediate shares the caller's memory and runs while the caller
// waits, as posix_spawn's child does: no copy of the caller's pages for it, so
// only the program's fork pays for one.  It runs on a stack of its own, which
// the program's fork takes along.
constexpr std::size_t kIntermediateStack = std::size_t{256} * 1024;

pid_t CloneIntermediate(Intermediate& launch) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer cannot follow a child onto a stack of its own (it warns
    // on standard error): an instrumented build forks.
    const pid_t child = fork();
    if (child == 0) {
        RunIntermediate(&launch);
    }
    return child;
#else
    void* stack = mmap(nullptr, kIntermediateStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        return -1;
    }
    const pid_t intermediate =
        clone(RunIntermediate, static_cast<char*>(stack) + kIntermediateStack,
              CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    munmap(stack, kIntermediateStack);
    return intermediate;
#endif
}

// Every signal stays blocked from before the intermediate starts until the
// program has set its dispositions back: a caller's handler run in the
// intermediate would run in the caller's own memory.
pid_t StartIntermediate(Intermediate& launch) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t intermediate = CloneIntermediate(launch);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return intermediate;
}

}  // namespace

std::unique_ptr<HeldLaunch> HeldLaunch::Start(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& environment,
                                              const std::string& workingFolder,
                                              int keptDescriptor) {
    if (argv.empty() || (keptDescriptor >= 0 && keptDescriptor <= 2)) {
        return nullptr;
    }
    const std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> environmentPointers = Pointers(environment);
    std::vector<char> entry(kEntrySize);
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();
    int hold[2];
    int outcome[2];
    if (!MakePipe(hold)) {
        return nullptr;
    }
    if (!MakePipe(outcome)) {
        close(hold[0]);
        close(hold[1]);
        return nullptr;
    }
    Intermediate launch{argvPointers.data(), environmentPointers.data(), folder,
                        {hold[0], hold[1]},  {outcome[0], outcome[1]},   keptDescriptor,
                        entry.data()};
    const pid_t intermediate = StartIntermediate(launch);
    close(hold[0]);
    close(outcome[1]);
    std::int32_t pid = 0;
    if (intermediate > 0) {
        while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (ReadWhole(outcome[0], pid) != 1) {
            pid = 0;
        }
    }
    if (pid <= 0) {
        close(hold[1]);
        close(outcome[0]);
        return nullptr;
    }
    return std::unique_ptr<HeldLaunch>(new HeldLaunch(pid, hold[1], outcome[0]));
}

HeldLaunch::~HeldLaunch() {
    CloseQuietly(holdWrite_);
    CloseQuietly(outcomeRead_);
}

bool HeldLaunch::Release() {
    CloseQuietly(holdWrite_);
    holdWrite_ = -1;
    // The outcome pipe closes at the exec; before that, a failed exec (or
    // chdir) writes its errno.
    std::int32_t error = 0;
    const int read = ReadWhole(outcomeRead_, error);
    close(outcomeRead_);
    outcomeRead_ = -1;
    return read == 0;
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
