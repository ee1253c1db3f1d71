// Detached programs for an X server's tests.
#include "X11Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "ChildProcess.h"

namespace korvextest {

// Forks and executes argv. With `line`, the caller then blocks until the child sends a line break,
// the pipe reaches its end or 60 seconds have passed. A failed execve shows only as the child's
// exit status 127, so a pid alone does not prove that the program runs.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            std::string* line) {
    int report[2] = {-1, -1};
    if (line != nullptr && pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    const std::vector<char*> args = korvextest::ExecPointers(argv);
    const std::vector<char*> envp = korvextest::ExecPointers(environment);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (line != nullptr) {
            dup2(report[1], 3);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (line == nullptr) {
        return pid;
    }
    // While the parent held this end, read could not report end of file after the child's death.
    close(report[1]);
    line->clear();
    // Generous: Xvfb on a loaded machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char c = 0;
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{report[0], POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked even when nothing arrives.
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        if (read(report[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        *line += c;
    }
    close(report[0]);
    return pid;
}

pid_t StartXvfb(std::string& display) {
    std::string number;
    const pid_t pid = Spawn(
        {"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
        {"PATH=/usr/bin:/bin"}, &number);
    display = ":" + number;
    // No number means that no display was reported; with "99" the name is ":99".
    return number.empty() ? -1 : pid;
}

}  // namespace korvextest
