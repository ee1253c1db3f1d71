/*
 * Starts a program under controlled conditions and gathers its output and exit status, with
 * helpers for wine and for splitting text. RunChild prepares pipes, argument pointers and identity
 * maps, then forks; the child rearranges its streams, signals, limits, mounts and capabilities
 * before execve, while the parent polls the pipes until they end or the deadline passes, and then
 * reaps it. What needs memory is built before the fork, since the child may make only
 * async-signal-safe calls. PrivateMountsAvailable tries the same mount setup in a throwaway child.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace korvextest {
namespace {

// An end of -1 is closed or not yet open. There is no destructor, so the user of the pipe closes
// its ends.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // Close-on-exec keeps the original descriptors out of the program; the copies dup2 makes
        // on 1 and 2 lack the flag and stay open.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        read = fds[0];
        write = fds[1];
    }
};

// The sanitizers' settings of this process, which a child's exact environment
// keeps unless it sets them itself: a sanitized child reports as its test does.
std::vector<std::string> WithSanitizerOptions(std::vector<std::string> environment) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        // The equals sign is part of the prefix, so a variable whose name merely begins with
        // ASAN_OPTIONS does not count as setting it.
        const std::string prefix = std::string(name) + "=";
        const bool set =
            std::any_of(environment.begin(), environment.end(), [&](const std::string& variable) {
                return variable.compare(0, prefix.size(), prefix) == 0;
            });
        if (value != nullptr && !set) {
            environment.push_back(prefix + value);
        }
    }
    return environment;
}

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of this process's
// effective, permitted and inheritable sets and, as root, out of its bounding
// set too: a program that root executes gets the bounding set as its permitted
// one.  Ambient capabilities go with the permitted ones.  Only system calls,
// for the time between fork and exec.
bool DropFileAccessOverride() {
    if (geteuid() == 0) {
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            // A capability already missing from the bounding set is skipped, because dropping it
            // would still need a privilege this process may lack.
            if (prctl(PR_CAPBSET_READ, capability) == 1 &&
                prctl(PR_CAPBSET_DROP, capability) != 0) {
                return false;
            }
        }
    }
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // The current sets are read first so that capset changes nothing but the two capabilities.
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Both numbers, 1 and 2, are below 32 and so lie in the first data word; the mask clears bits
    // 1 and 2 and is 0xFFFFFFF9.
    const __u32 kept = ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    data[0].effective &= kept;
    data[0].permitted &= kept;
    data[0].inheritable &= kept;
    return syscall(SYS_capset, &header, data) == 0;
}

bool WriteText(const char* file, const char* text) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const auto length = static_cast<ssize_t>(std::strlen(text));
    // The text must go out in a single write, as the kernel takes a user or group map in one
    // piece; a short write counts as failure.
    const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
    close(fd);
    return written;
}

// The maps that keep this process's own user and group in a new user
// namespace, made before the fork.
struct IdentityMaps {
    // Each line holds the id inside, the id outside and a count: user 1000 gives "1000 1000 1",
    // which maps that one id to itself.
    std::string users = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1\n";
    std::string groups = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1\n";
};

// A mount namespace of this process's own, whose mounts reach no one else; in
// a user namespace too where this process may not make one alone.  Only
// system calls, for the time between fork and exec.
bool EnterPrivateMounts(const IdentityMaps& maps) {
    if (unshare(CLONE_NEWNS) != 0) {
        // The order matters: an unprivileged process may write gid_map only after setgroups has
        // been denied.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", maps.users.c_str()) ||
            !WriteText("/proc/self/gid_map", maps.groups.c_str())) {
            return false;
        }
    }
    // A new mount namespace inherits how mounts propagate, so without this a bind on a shared
    // mount could spread back to the machine's own namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void WriteError(const char* message) {
    const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    static_cast<void>(ignored);
}

}  // namespace

// Tries it in a child, because unshare would move the calling process itself for good. A failed
// fork also gives false.
bool PrivateMountsAvailable() {
    const IdentityMaps maps;
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(EnterPrivateMounts(maps) ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::vector<char*> ExecPointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) {
        // execve's signature wants char* but leaves the strings unchanged, hence the cast.
        pointers.push_back(const_cast<char*>(s.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// argv must not be empty; argv[0] is used as a path, with no search of PATH. A setup step that
// ends the child, or a failed execve, shows up as status 127, which a program can also return by
// itself.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    Pipe out;
    Pipe err;
    // If this open fails, the child's dup2 fails on -1 and the child ends with 127.
    const int devFull = options.stdoutTarget == StdoutTarget::kDevFull
                            ? open("/dev/full", O_WRONLY | O_CLOEXEC)
                            : -1;
    const int devNull = options.discardStandardError ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    std::vector<char*> args = ExecPointers(argv);
    // Must outlive env, whose pointers lead into these strings.
    const std::vector<std::string> environment = WithSanitizerOptions(options.environment);
    std::vector<char*> env = ExecPointers(environment);

    // Closed before the fork: closed after it, the parent's copy would be a
    // reader for as long as the child takes to write, and a short write would succeed.
    if (options.stdoutTarget == StdoutTarget::kClosedPipe) {
        close(out.read);
        out.read = -1;
    }

    const IdentityMaps maps;
    // Taken before the fork, so the deadline covers the child's setup as well.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        const int stdoutFd = options.stdoutTarget == StdoutTarget::kDevFull ? devFull : out.write;
        // An ignored signal stays ignored across exec, so SIGPIPE is reset to let a write to the
        // closed pipe end the child, giving 128 + 13 = 141. The ignoredSignals loop comes later
        // and can still ignore it.
        signal(SIGPIPE, SIG_DFL);
        const int stderrFd = options.discardStandardError ? devNull : err.write;
        if (dup2(stdoutFd, STDOUT_FILENO) < 0 || dup2(stderrFd, STDERR_FILENO) < 0) {
            _exit(127);
        }
        // Comes after dup2, which would otherwise open streams 1 and 2 again.
        for (const int stream : options.closedStreams) {
            close(stream);
        }
        for (const int ignored : options.ignoredSignals) {
            signal(ignored, SIG_IGN);
        }
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int blockedSignal : options.blockedSignals) {
            sigaddset(&blocked, blockedSignal);
        }
        // Adds to the mask inherited from the caller; the result passes through exec.
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        if (options.addressSpaceLimit != 0) {
            const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (!options.mountedOver.empty()) {
            if (!EnterPrivateMounts(maps)) {
                WriteError("RunChild: cannot make a mount namespace\n");
                _exit(127);
            }
            for (const auto& [fixture, folder] : options.mountedOver) {
                if (mount(fixture.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                    WriteError("RunChild: cannot bind a fixture over a folder\n");
                    _exit(127);
                }
            }
        }
        // Comes after the binds, so a working directory inside a covered folder is the fixture's.
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        // Comes last, so that the mounts and the chdir above still have the override.
        if (options.withoutFileAccessOverride && !DropFileAccessOverride()) {
            WriteError("RunChild: cannot drop CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH\n");
            _exit(127);
        }
        execve(args[0], args.data(), env.data());
        _exit(127);
    }

    // The parent must give up its writing ends, or the reads below would never see the end of the
    // output.
    close(out.write);
    close(err.write);
    if (devFull >= 0) {
        close(devFull);
    }
    if (devNull >= 0) {
        close(devNull);
        close(err.read);
        // poll skips a negative descriptor, and the count of open streams below leaves it out.
        err.read = -1;
    }
    ChildResult result;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    // Index i pairs fds[i] with the string that receives its data.
    std::string* sinks[2] = {&result.out, &result.err};
    int open = (out.read >= 0 ? 1 : 0) + (err.read >= 0 ? 1 : 0);
    while (open > 0) {
        int timeout = -1;
        if (options.deadline.count() > 0) {
            // Worked out anew on each pass, since poll returns whenever output arrives.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                start + options.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result.timedOut = true;
                kill(pid, SIGKILL);
                // Both ends are dropped without reading further, because a program the child
                // started may still hold the writing ends open.
                for (pollfd& fd : fds) {
                    if (fd.fd >= 0) {
                        close(fd.fd);
                        fd.fd = -1;
                    }
                }
                break;
            }
            // The cast rounds down, so one is added to wake after the deadline and not just before
            // it: 5.7 ms left becomes 5, then a timeout of 6.
            timeout = static_cast<int>(left.count()) + 1;
        }
        if (poll(fds, 2, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup or error sets revents too, though only POLLIN was asked for, so the read
            // below gets to see the end of the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            // Takes at most 4096 bytes a turn; what is left makes the next poll return at once,
            // and neither stream holds up the other.
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> WineEnvironment(const std::string& prefix,
                                         const std::vector<std::string>& extra) {
    std::vector<std::string> environment = {
        "WINEPREFIX=" + prefix,
        "WINEDEBUG=-all",
        // Keeps a new prefix from offering to install .NET and HTML runtimes.
        "WINEDLLOVERRIDES=mscoree,mshtml=",
    };
    for (const char* name : {"PATH", "HOME"}) {
        // A variable this process lacks is left out, not passed on empty.
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// Expects an absolute path: "/tmp/a.txt" becomes "Z:\tmp\a.txt".
std::string WinePath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// "a\n\nb\n" gives "a", an empty line and "b"; the final newline adds no line, and empty text
// gives none. A carriage return before a newline stays in its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace korvextest
