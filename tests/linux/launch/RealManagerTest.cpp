// launchApp's own scope under a real systemd user manager, in a logind session
// where nothing has used the session bus: the tool's connection starts the
// socket-activated bus, which the manager joins only a moment later.  Run by
// tests/support/real-session as a user in such a session; each round stops the
// bus again, so that each first launch meets a bus without the manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "ToolTree.h"

namespace {

using korvextest::ChildOptions;
using korvextest::Lines;
using korvextest::RecorderRecord;

constexpr int kRounds = 5;

std::string Variable(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

class RealManagerTest : public korvextest::ToolTree {
  protected:
    void SetUp() override {
        ToolTree::SetUp();
        AddEntry("korvex-real", "Exec=korvex-rec\n");
    }

    // The session's own variables, as a program started in it has them.
    std::vector<std::string> Session() const {
        return {"XDG_RUNTIME_DIR=" + Variable("XDG_RUNTIME_DIR"),
                "DBUS_SESSION_BUS_ADDRESS=" + Variable("DBUS_SESSION_BUS_ADDRESS")};
    }

    korvextest::ChildResult Systemctl(const std::vector<std::string>& words) const {
        std::vector<std::string> argv = {"/usr/bin/systemctl", "--user"};
        argv.insert(argv.end(), words.begin(), words.end());
        ChildOptions options;
        options.environment = Session();
        options.deadline = kDeadline;
        return korvextest::RunChild(argv, options);
    }

    // The unified cgroup of a launched program when it started, and the one
    // of its own scope under the user's manager.
    std::pair<std::string, std::string> LaunchedCgroup() {
        EXPECT_EQ(Tool({"launchApp", "--specifier", "korvex-real"}, Session()).out, "true");
        const std::optional<RecorderRecord> record = WaitForRecord();
        if (!record) {
            ADD_FAILURE() << "no program started";
            return {};
        }
        EXPECT_TRUE(korvextest::StopAndReap(record->pid, kDeadline));
        std::string unified;
        for (const std::string& line : Lines(record->cgroup)) {
            if (line.rfind("0::", 0) == 0) {
                unified = line;
            }
        }
        const std::string uid = std::to_string(getuid());
        return {unified, "0::/user.slice/user-" + uid + ".slice/user@" + uid +
                             ".service/app.slice/app-korvex-korvex\\x2dreal-" +
                             std::to_string(record->pid) + ".scope"};
    }
};

TEST_F(RealManagerTest, TheSessionIsOneWithoutABus) {
    ASSERT_NE(Variable("XDG_RUNTIME_DIR"), "") << "not run in a login session";
    EXPECT_THAT(Lines(korvextest::ReadFile("/proc/self/cgroup")).back(),
                ::testing::MatchesRegex("0::/user.slice/user-[0-9]+.slice/session-[0-9]+.scope"));
    EXPECT_EQ(Systemctl({"is-active", "dbus.socket"}).out, "active\n");
}

// The first launch on a bus that it started, then one on the running bus.
TEST_F(RealManagerTest, EveryLaunchIsPlacedInItsScope) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const korvextest::ChildResult stopped = Systemctl({"stop", "dbus.service"});
        ASSERT_EQ(stopped.status, 0) << stopped.err;
        // Rounds in quick succession hit the bus's start limit (5 in 10 s) and
        // the socket's trigger limit, which fail the units: they are reset.
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"reset-failed", "dbus.service", "dbus.socket"},
              std::vector<std::string>{"start", "dbus.socket"}}) {
            const korvextest::ChildResult reset = Systemctl(words);
            ASSERT_EQ(reset.status, 0) << words[0] << ": " << reset.err;
        }
        ASSERT_EQ(Systemctl({"is-active", "dbus.service"}).out, "inactive\n");
        for (const char* launch : {"first", "second"}) {
            SCOPED_TRACE(launch);
            const auto [cgroup, scope] = LaunchedCgroup();
            EXPECT_EQ(cgroup, scope)
                << Systemctl({"status", "--lines=8", "dbus.socket", "dbus.service"}).out;
        }
    }
}

}  // namespace
