// launchApp's own scope: the real tool launches through a private dbus-daemon
// on which a stand-in for the systemd user manager records StartTransientUnit
// and answers, fails or never answers; and the same launches without a bus,
// without a manager, or with an address no bus can be reached at.  Run as
// root, the stand-in moves the program into a real cgroup of the scope's name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ListeningSocket.h"
#include "PrivateBus.h"
#include "TestCgroups.h"
#include "TestFiles.h"
#include "ToolTree.h"

namespace {

using korvextest::Exists;
using korvextest::Lines;
using korvextest::PollUntil;
using korvextest::PrivateBus;
using korvextest::ReadFile;
using korvextest::RecorderRecord;
using korvextest::ScratchCgroup;
using korvextest::StopAndReap;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

constexpr std::chrono::seconds kDeadline{10};

// The tree's run/ folder holds the bus's socket, as $XDG_RUNTIME_DIR/bus would.
class ScopeLaunchTest : public korvextest::ToolTree {
  protected:
    void SetUp() override {
        ToolTree::SetUp();
        tree_.Folder("run");
        AddEntry(id_, "Exec=korvex-rec\n");
    }

    void TearDown() override {
        manager_.reset();
        bus_.reset();
        ToolTree::TearDown();
    }

    // Starts the daemon, and the stand-in in `mode` unless it is empty; the
    // bus's address.
    std::string StartBus(const std::string& mode, const std::string& cgroup = "") {
        bus_ = std::make_unique<PrivateBus>(root_ + "/run/bus");
        EXPECT_FALSE(bus_->Address().empty()) << "dbus-daemon did not start";
        if (!mode.empty()) {
            std::vector<std::string> argv = {KORVEX_MANAGER, mode, Calls(), root_ + "/ready"};
            if (!cgroup.empty()) {
                argv.push_back(cgroup);
            }
            manager_ = std::make_unique<Child>(argv, bus_->Address(), root_ + "/rec");
            EXPECT_TRUE(PollUntil(kDeadline, [&] { return Exists(root_ + "/ready"); }))
                << "the stand-in did not take the manager's name";
        }
        return bus_->Address();
    }

    std::string Calls() const { return root_ + "/calls"; }

    // Launches the entry, the tool in the tree's folder; the record of the
    // program it started.
    std::optional<RecorderRecord> Launch(const std::vector<std::string>& environment) {
        EXPECT_EQ(Tool({"launchApp", "--specifier", id_}, environment, root_).out, "true");
        std::optional<RecorderRecord> record = WaitForRecord();
        if (record) {
            EXPECT_TRUE(StopAndReap(record->pid, kDeadline));
        }
        return record;
    }

    // A program of the test's, killed and reaped with this object.
    struct Child {
        Child(const std::vector<std::string>& argv, const std::string& address,
              const std::string& records) {
            const std::string variable = "DBUS_SESSION_BUS_ADDRESS=" + address;
            const std::string recordFolder = "KORVEX_RECORD_DIR=" + records;
            std::vector<char*> args = korvextest::ExecPointers(argv);
            pid = fork();
            if (pid == 0) {
                char* environment[] = {const_cast<char*>(variable.c_str()),
                                       const_cast<char*>(recordFolder.c_str()), nullptr};
                execve(args[0], args.data(), environment);
                _exit(127);
            }
        }
        ~Child() { StopAndReap(pid, kDeadline); }
        pid_t pid;
    };

    // Unique to the test process, with a "-" that the scope's name escapes.
    const std::string id_ = "korvex-" + std::to_string(getpid());
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<Child> manager_;
};

// The scope is named for the escaped ID with our launcher word, holds the
// program's pid, and has it from its first instruction: the recorder reads
// its own cgroup before anything else.  Also with a manager that takes its
// name only after the bus refused the first call ("late"), as on a bus that
// the launch's connection socket-activated.
class AnsweredTest : public ScopeLaunchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AnsweredTest, LaunchRunsInItsOwnScope) {
    const ScratchCgroup cgroups(korvextest::CgroupTree::kUnified);
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    // A user manager's private socket: one runs, so its name is worth waiting for.
    tree_.Folder("run/systemd");
    const korvextest::ListeningSocket managerSocket(root_ + "/run/systemd/private");
    ASSERT_TRUE(managerSocket.Listens());
    const std::string address = StartBus(GetParam(), cgroups.Root());
    const std::optional<RecorderRecord> record =
        Launch({"DBUS_SESSION_BUS_ADDRESS=" + address, "XDG_RUNTIME_DIR=" + root_ + "/run"});
    ASSERT_TRUE(record) << "no program started";

    const std::string scope = "app-korvex-korvex\\x2d" + std::to_string(getpid()) + "-" +
                              std::to_string(record->pid) + ".scope";
    EXPECT_THAT(Lines(ReadFile(Calls())),
                ElementsAre(scope + " fail PIDs=" + std::to_string(record->pid) +
                            " Slice=app.slice CollectMode=inactive-or-failed"));
    std::string unified;
    for (const std::string& line : Lines(record->cgroup)) {
        if (line.rfind("0::", 0) == 0) {
            unified = line;
        }
    }
    EXPECT_THAT(unified, EndsWith("/app.slice/" + scope));
}

INSTANTIATE_TEST_SUITE_P(Launch, AnsweredTest, ::testing::Values("answer", "late"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Every other way, the launch is today's: the program runs, where the tool
// ran, and any call there was is recorded.
struct TodayCase {
    const char* name;
    const char* manager;                   // the stand-in's mode; "" for none, nullptr for no bus
    std::vector<std::string> environment;  // @RUN@ is the folder of the bus's socket
    std::size_t calls;
    bool busOfAnotherUser = false;  // the socket handed to another user
};

void PrintTo(const TodayCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<TodayCase> TodayCases() {
    return {
        {"NoBus", nullptr, {}, 0},
        {"RuntimeFolderWithoutBus", nullptr, {"XDG_RUNTIME_DIR=@RUN@"}, 0},
        // An X11 address: no bus may be started for it.
        {"AutolaunchAddress", nullptr, {"DBUS_SESSION_BUS_ADDRESS=autolaunch:", "DISPLAY=:97"}, 0},
        {"NoManager", "", {"DBUS_SESSION_BUS_ADDRESS=@ADDRESS@"}, 0},
        {"ManagerFails", "fail", {"DBUS_SESSION_BUS_ADDRESS=@ADDRESS@"}, 1},
        {"ManagerNeverAnswers", "silent", {"DBUS_SESSION_BUS_ADDRESS=@ADDRESS@"}, 1},
        // No user manager runs (no private socket): a refusal is final, even if
        // a name's owner turns up after it.
        {"LateNameWithoutAUserManager", "late", {"DBUS_SESSION_BUS_ADDRESS=@ADDRESS@"}, 0},
        // The bus of $XDG_RUNTIME_DIR; the stand-in moves nothing without a cgroup.
        {"BusInTheRuntimeFolder", "answer", {"XDG_RUNTIME_DIR=@RUN@"}, 1},
        // The tool runs in the tree's folder, where run/bus is the socket.
        {"RelativeRuntimeFolder", "answer", {"XDG_RUNTIME_DIR=run"}, 0},
        {"RuntimeFolderBusOfAnotherUser", "answer", {"XDG_RUNTIME_DIR=@RUN@"}, 0, true},
        {"VariableOfAnotherName", "answer", {"DBUS_SESSION_BUS_ADDRESSX=@ADDRESS@"}, 0},
    };
}

class TodayTest : public ScopeLaunchTest, public ::testing::WithParamInterface<TodayCase> {};

TEST_P(TodayTest, LaunchesAsWithoutAScope) {
    const TodayCase& c = GetParam();
    // A dbus-launch that X11 auto-launching would run.
    tree_.File("bin/dbus-launch", "#!/bin/sh\ntouch " + root_ + "/autolaunched\n", 0755);
    const std::string address = c.manager != nullptr ? StartBus(c.manager) : "";
    if (c.busOfAnotherUser) {
        if (geteuid() != 0) {
            GTEST_SKIP() << "handing a socket to another user needs root";
        }
        ASSERT_EQ(chown((root_ + "/run/bus").c_str(), 65534, 65534), 0);
    }
    std::vector<std::string> environment;
    for (std::string variable : c.environment) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"@RUN@", root_ + "/run"},
                                       {"@ADDRESS@", address}}) {
            const std::size_t at = variable.find(from);
            if (at != std::string::npos) {
                variable.replace(at, from.size(), to);
            }
        }
        environment.push_back(variable);
    }
    const std::optional<RecorderRecord> record = Launch(environment);
    ASSERT_TRUE(record) << "no program started";
    EXPECT_EQ(record->cgroup, ReadFile("/proc/self/cgroup"));
    EXPECT_THAT(Lines(ReadFile(Calls())), SizeIs(c.calls));
    EXPECT_FALSE(Exists(root_ + "/autolaunched"));
}

INSTANTIATE_TEST_SUITE_P(Launch, TodayTest, ::testing::ValuesIn(TodayCases()),
                         [](const ::testing::TestParamInfo<TodayCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
