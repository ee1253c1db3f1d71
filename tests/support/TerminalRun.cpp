#include "TerminalRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "ChildProcess.h"

namespace korvextest {
namespace {}  // namespace

WatchedResult RunWatched(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, Streams streams,
                         int seconds) {
    const bool terminal = streams != Streams::kQuiet;
    const bool outputOnTerminal = streams == Streams::kAllOnTerminal;
    int master = -1;
    // Opened here, so that the terminal counts as held from the start.
    int slave = -1;
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
    }
    int out[2] = {-1, -1};
    if (!outputOnTerminal && pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    std::vector<char*> args = ExecPointers(argv);
    std::vector<char*> env = ExecPointers(environment);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A session of its own, so that the watchdog ends every process of the
        // run and the terminal becomes the run's controlling terminal.
        setsid();
        if (terminal) {
            ioctl(slave, TIOCSCTTY, 0);
        }
        const int devNull = open("/dev/null", O_RDWR);
        const int input = terminal ? slave : devNull;
        const int output = outputOnTerminal ? slave : out[1];
        if (input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(input, 2) < 0) {
            _exit(127);
        }
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    if (out[1] >= 0) {
        close(out[1]);
    }
    if (slave >= 0) {
        close(slave);
    }

    WatchedResult result;
    const int reading = out[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool exited = false;
    // A terminal counts as released with the run: wine hands the Unix standard
    // error of a program on to every program it starts, as a shell does.
    bool released = outputOnTerminal;
    bool draining = master >= 0;
    int status = 0;
    while (!(exited && released)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
        }
        // The terminal is drained too, so that nothing blocks writing to it.
        pollfd fds[2] = {{released ? -1 : reading, POLLIN, 0}, {draining ? master : -1, POLLIN, 0}};
        if (poll(fds, 2, 50) < 0 && errno != EINTR) {
            break;
        }
        char buffer[4096];
        if (fds[0].revents != 0) {
            const ssize_t n = read(reading, buffer, sizeof buffer);
            if (n > 0) {
                result.out.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // No one holds the pipe any more.
                released = true;
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                draining = false;
            } else if (outputOnTerminal) {
                result.out.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    if (outputOnTerminal) {
        for (char buffer[4096]; exited && draining;) {
            pollfd fd = {master, POLLIN, 0};
            const ssize_t n =
                poll(&fd, 1, 100) > 0 ? read(master, buffer, sizeof buffer) : ssize_t{0};
            if (n <= 0) {
                break;
            }
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    result.finished = exited && released;
    if (!result.finished) {
        kill(-pid, SIGKILL);
        if (!exited) {
            waitpid(pid, &status, 0);
        }
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (out[0] >= 0) {
        close(out[0]);
    }
    if (master >= 0) {
        close(master);
    }
    return result;
}

}  // namespace korvextest
