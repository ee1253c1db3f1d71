// The held launch: the program runs only once every copy of its hold is
// closed, and a failed exec is the launch's failure.  The test is the
// subreaper of what it starts.
#include "linux/HeldLaunch.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"
#include "TestFiles.h"

namespace {

using oxbel::korvex::linux_backend::HeldLaunch;
using namespace std::chrono_literals;

constexpr auto kDeadline = 10s;

std::string Executable(pid_t pid) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// Whether a process is blocked in read(2), from the system call it is in.
bool InRead(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return static_cast<bool>(in >> number) && number == SYS_read;
}

TEST(HeldLaunch, RunsOnlyOnceEveryCopyOfTheHoldIsClosed) {
    const std::string self = Executable(getpid());
    std::unique_ptr<HeldLaunch> held = HeldLaunch::Start({"/bin/sleep", "60"}, {}, "/");
    ASSERT_NE(held, nullptr);
    const pid_t pid = held->Pid();
    const int copy = dup(held->HoldDescriptor());
    ASSERT_GE(copy, 0);
    bool released = false;
    std::thread release([&] { released = held->Release(); });
    // The copy alone holds it: it stays this program, blocked reading its hold.
    EXPECT_TRUE(
        korvextest::PollUntil(kDeadline, [&] { return Executable(pid) != self || InRead(pid); }));
    EXPECT_EQ(Executable(pid), self);
    close(copy);
    release.join();
    EXPECT_TRUE(released);
    EXPECT_NE(Executable(pid), self);
    EXPECT_TRUE(korvextest::StopAndReap(pid, kDeadline));
}

// A process's blocked signals, from /proc.
std::string BlockedSignals(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigBlk:", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", 7));
        }
    }
    return {};
}

// The caller's mask is as it was once the launch has started, and the held
// program blocks nothing.
TEST(HeldLaunch, LeavesTheCallersSignalMaskAndBlocksNothingInTheProgram) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
    std::unique_ptr<HeldLaunch> held = HeldLaunch::Start({"/bin/sleep", "60"}, {}, "/");
    sigset_t after;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, &after), 0);
    ASSERT_NE(held, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
        EXPECT_EQ(sigismember(&after, signal), signal == SIGUSR1 ? 1 : 0) << signal;
    }
    const pid_t pid = held->Pid();
    EXPECT_TRUE(korvextest::PollUntil(kDeadline, [&] { return InRead(pid); }));
    EXPECT_EQ(BlockedSignals(pid), "0000000000000000");
    EXPECT_TRUE(held->Release());
    EXPECT_TRUE(korvextest::StopAndReap(pid, kDeadline));
}

TEST(HeldLaunch, FailedExecOrFolderIsAFailedLaunch) {
    const struct {
        const char* program;
        const char* folder;
    } cases[] = {{"/nonexistent/program", ""}, {"/bin/true", "/nonexistent/folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        std::unique_ptr<HeldLaunch> held = HeldLaunch::Start({c.program}, {}, c.folder);
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(held->Release());
        EXPECT_TRUE(korvextest::NoChildrenLeft(kDeadline));
    }
}

// The process's size in KiB, as the kernel gives it (VmSize).
long VirtualKibibytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

// A launch gives back what it mapped for the start of its program (the
// intermediate child's stack): a caller that launches many times does not grow.
TEST(HeldLaunch, LeavesNoMappingOfItsOwnBehind) {
    constexpr int kLaunches = 32;
    const auto launch = [] {
        std::unique_ptr<HeldLaunch> held = HeldLaunch::Start({"/nonexistent/program"}, {}, "");
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(held->Release());
    };
    launch();
    const long before = VirtualKibibytes();
    for (int i = 0; i < kLaunches; ++i) {
        launch();
    }
    EXPECT_TRUE(korvextest::NoChildrenLeft(kDeadline));
    // Each would leave 256 KiB.
    EXPECT_LT(VirtualKibibytes() - before, 1024);
}

// What a helper writes to its copy of the hold is one entry of the program's
// environment, in place of one of that name; too long a text adds nothing.
TEST(HeldLaunch, WhatTheHoldIsGivenIsAnEntryOfTheEnvironment) {
    const struct {
        const char* name;
        std::string written;
        const char* expected;
    } cases[] = {{"replaces", "DESKTOP_STARTUP_ID=new", "A=1 B=2 DESKTOP_STARTUP_ID=new"},
                 {"adds", "C=3", "A=1 B=2 C=3 DESKTOP_STARTUP_ID=old"},
                 {"nothing", "", "A=1 B=2 DESKTOP_STARTUP_ID=old"},
                 {"not an entry", "novalue", "A=1 B=2 DESKTOP_STARTUP_ID=old"},
                 {"too long", "C=" + std::string(HeldLaunch::kEntrySize, 'x'),
                  "A=1 B=2 DESKTOP_STARTUP_ID=old"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korvextest::TemporaryFolder folder("/tmp/korvex-held-");
        const std::string out = folder.path() + "/env";
        std::unique_ptr<HeldLaunch> held =
            HeldLaunch::Start({"/bin/sh", "-c", "echo $(env | LC_ALL=C sort) > " + out},
                              {"A=1", "DESKTOP_STARTUP_ID=old", "B=2"}, "/");
        ASSERT_NE(held, nullptr);
        const int copy = dup(held->HoldDescriptor());
        ASSERT_GE(copy, 0);
        // A helper writes while the program waits; the pipe takes it whole.
        std::thread helper([&] {
            for (std::size_t done = 0; done < c.written.size();) {
                const ssize_t n = write(copy, c.written.data() + done, c.written.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            close(copy);
        });
        EXPECT_TRUE(held->Release());
        helper.join();
        EXPECT_TRUE(korvextest::NoChildrenLeft(kDeadline));
        std::string text = korvextest::ReadFile(out);
        text.erase(text.find_last_not_of(" \n") + 1);
        // Sorted; sh adds PWD (and SHLVL), and only the given names count.
        std::string given;
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            if (word.rfind("PWD=", 0) != 0 && word.rfind("SHLVL=", 0) != 0 &&
                word.rfind("_=", 0) != 0) {
                given += (given.empty() ? "" : " ") + word;
            }
        }
        EXPECT_EQ(given, c.expected);
    }
}

// A started helper keeps the one descriptor it is given, under its number,
// and nothing else of this process.
TEST(HeldLaunch, KeepsTheOneGivenDescriptor) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::unique_ptr<HeldLaunch> held = HeldLaunch::Start({"/bin/sleep", "60"}, {}, "/", ends[1]);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->Release());
    close(ends[1]);
    std::vector<std::string> expected = {"0", "1", "2", std::to_string(ends[1])};
    std::sort(expected.begin(), expected.end());
    // Polled: while the program starts, its loader briefly has a library open.
    std::vector<std::string> fds;
    EXPECT_TRUE(korvextest::PollUntil(kDeadline, [&] {
        fds.clear();
        DIR* folder = opendir(("/proc/" + std::to_string(held->Pid()) + "/fd").c_str());
        if (folder == nullptr) {
            return false;
        }
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.') {
                fds.push_back(entry->d_name);
            }
        }
        closedir(folder);
        std::sort(fds.begin(), fds.end());
        return fds == expected;
    })) << ::testing::PrintToString(fds);
    // Its copy is still open: no end of file yet.
    pollfd ready{ends[0], POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 0), 0);
    EXPECT_TRUE(korvextest::StopAndReap(held->Pid(), kDeadline));
    EXPECT_EQ(poll(&ready, 1, 1000), 1);
    close(ends[0]);
}

}  // namespace
