// The held launch: the program runs only once every copy of its hold is
// closed, and a failed exec is the launch's failure.  The test is the
// subreaper of what it starts.
#include "linux/HeldLaunch.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Processes.h"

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

}  // namespace
