// Runs a command as a child subreaper, with a number of idle processes beside it:
//   KorvexBenchReaper IDLE -- COMMAND [ARG...]
// Starts IDLE processes of "sleep infinity", waits until each runs sleep, then
// runs the command.  Every program the command leaves detached becomes this
// process's child and is reaped at once, so /proc never fills with zombies.
// An interrupt or termination is passed on to the command.  When the command
// ends the idle processes are killed and reaped; they and the command die with
// this process too, whatever ends it.  Exits with the command's status.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kStartDeadline = std::chrono::seconds(60);

volatile sig_atomic_t command = 0;
volatile sig_atomic_t stopped = 0;

void PassOn(int signal) {
    stopped = 1;
    if (command > 0) {
        kill(command, signal);
    }
}

pid_t Start(char** argv, int deathSignal) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, deathSignal);
        if (getppid() != parent) {
            _exit(127);
        }
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    return pid;
}

std::string ExeOf(pid_t pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

void KillAll(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        kill(pid, SIGKILL);
    }
}

// Reaps children until none is left.
void ReapAll() {
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fputs("usage: KorvexBenchReaper IDLE -- COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const long idleCount = std::strtol(argv[1], nullptr, 10);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("prctl");
        return 1;
    }
    struct sigaction passOn = {};
    passOn.sa_handler = PassOn;
    sigaction(SIGINT, &passOn, nullptr);
    sigaction(SIGTERM, &passOn, nullptr);

    char sleepName[] = "sleep";
    char forever[] = "infinity";
    char* idleArgv[] = {sleepName, forever, nullptr};
    std::vector<pid_t> idle;
    for (long i = 0; i < idleCount && !stopped; ++i) {
        const pid_t pid = Start(idleArgv, SIGKILL);
        if (pid < 0) {
            std::perror("fork");
            KillAll(idle);
            ReapAll();
            return 1;
        }
        idle.push_back(pid);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    for (const pid_t pid : idle) {
        while (ExeOf(pid).find("/sleep") == std::string::npos) {
            if (stopped || std::chrono::steady_clock::now() > deadline) {
                std::fputs("KorvexBenchReaper: idle processes did not start\n", stderr);
                KillAll(idle);
                ReapAll();
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    if (stopped) {
        KillAll(idle);
        ReapAll();
        return 1;
    }
    command = Start(argv + 3, SIGTERM);
    int status = 0;
    int result = 1;
    while (command > 0) {
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid == static_cast<pid_t>(command)) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (pid < 0 && errno != EINTR) {
            break;
        }
    }
    KillAll(idle);
    ReapAll();
    return result;
}
