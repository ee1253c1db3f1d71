// The Windows tool's focus under wine on an X server (Xvfb) with a window
// manager (openbox, metacity, xfwm4), each case on a display of its own: with
// --focus false the program sits minimised and the user's window (an xterm)
// stays active, with true the program's window is active.  Two programs:
// FocusWindow.exe, which shows its window as its start-up information says,
// and wine's winver, which ignores it.  The prefix is this test's own; its
// server is started anew for each case with that case's display, since wine's
// desktop takes its display driver when the server starts.  This process is
// the subreaper of everything it starts, and ends the wine server and every
// child by its pid.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Processes.h"
#include "TestFiles.h"
#include "X11Desktop.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::PollUntil;
using korvextest::Spawn;
using korvextest::TemporaryFolder;
using korvextest::WineEnvironment;
using korvextest::WinePath;
using korvextest::X11Observer;
using namespace std::chrono_literals;

// Generous: a new prefix's first start takes tens of seconds on a loaded machine.
constexpr auto kDeadline = 120s;
// How long a window manager may take to carry out what was asked, once the
// program's window is there.
constexpr auto kSettle = 20s;
const std::string kWindow = KORVEX_WINDOWS_BUILD_DIR "/tests/windows/FocusWindow.exe";
const std::string kTool = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexControlCmd.exe";
const std::string kAppPaths = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

struct Program {
    const char* specifier;
    std::string path;
    const char* windowClass;  // the class wine gives its top-level window's X window
};

const Program kFocusWindow = {"korvexfocus", WinePath(kWindow), "focuswindow.exe"};
const Program kWinver = {"korvexwinver", "C:\\windows\\system32\\winver.exe", "winver.exe"};

struct FocusCase {
    std::string name;
    const char* windowManager;
    const Program* program;
    bool focus;
};

void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

class WineFocus : public ::testing::TestWithParam<FocusCase> {
  protected:
    static void SetUpTestSuite() {
        prefix_ = new TemporaryFolder("/tmp/korvex-wine-focus-");
        ASSERT_EQ(mkdir((prefix_->path() + "/prefix").c_str(), 0700), 0);
        environment_ = WineEnvironment(prefix_->path() + "/prefix", {"WINEARCH=win32"});
        // A server of its own that holds none of the runs' output pipes.
        ASSERT_EQ(Run({"wineserver", "--persistent"}).status, 0);
        // The services that wineboot starts stay as long as the server, with
        // its streams: they get /dev/null, not pipes to read to their end.
        ASSERT_TRUE(Quietly({KORVEX_WINE, "wineboot", "--init"}));
        for (const Program* program : {&kFocusWindow, &kWinver}) {
            ASSERT_EQ(Run({KORVEX_WINE, "reg", "add", kAppPaths + program->specifier + ".exe",
                           "/ve", "/d", program->path, "/f"})
                          .status,
                      0);
        }
        Run({"wineserver", "-k"});
    }

    static void TearDownTestSuite() {
        EXPECT_TRUE(korvextest::StopAllChildren(kDeadline));
        delete prefix_;
    }

    void SetUp() override {
        ASSERT_GT(korvextest::StartXvfb(display_), 0);
        std::string bus;
        // xfwm4 needs a session bus.
        ASSERT_GT(Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3"},
                        {"PATH=/usr/bin:/bin"}, &bus),
                  0);
        desktop_ = {"PATH=/usr/bin:/bin", "DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus,
                    "HOME=" + prefix_->path()};
        std::vector<std::string> windowManager = {std::string("/usr/bin/") +
                                                  GetParam().windowManager};
        if (windowManager[0] == "/usr/bin/xfwm4") {
            windowManager.push_back("--compositor=off");
        }
        ASSERT_GT(Spawn(windowManager, desktop_), 0);
        observer_.emplace(display_);
        ASSERT_TRUE(PollUntil(kDeadline, [&] { return observer_->WindowManagerRuns(); }));
        environment_.push_back("DISPLAY=" + display_);
        ASSERT_EQ(Run({"wineserver", "--persistent"}).status, 0);
    }

    void TearDown() override {
        // The launched program with the wine server; then the desktop.
        Run({"wineserver", "-k"});
        environment_.pop_back();
        observer_.reset();
        for (int round = 0; round < 3 && !korvextest::ChildPids().empty(); ++round) {
            EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)) << "a process could not be reaped";
        }
    }

    static ChildResult Run(const std::vector<std::string>& argv) {
        ChildOptions options;
        options.environment = environment_;
        options.discardStandardError = true;
        options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
        std::vector<std::string> command = argv;
        if (command[0] == "wineserver") {
            command[0] = std::string(KORVEX_WINE) + "server";
        }
        return korvextest::RunChild(command, options);
    }

    // Runs argv with its streams on /dev/null; true when it ended with 0.
    static bool Quietly(const std::vector<std::string>& argv) {
        const pid_t pid = Spawn(argv, environment_);
        int status = -1;
        return pid > 0 &&
               PollUntil(kDeadline, [&] { return korvextest::ProcessState(pid) == 'Z'; }) &&
               waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The user's window, active; none when it did not come up so.
    xcb_window_t UserWindow() {
        const std::vector<xcb_window_t> before = observer_->Clients();
        if (Spawn({"/usr/bin/xterm", "-name", "korvex-user", "-class", "KorvexUser", "-e", "sleep",
                   "600"},
                  desktop_) < 0) {
            return XCB_NONE;
        }
        xcb_window_t user = XCB_NONE;
        PollUntil(kDeadline, [&] {
            user = observer_->WindowOfClass("KorvexUser", before);
            return user != XCB_NONE;
        });
        const bool active = user != XCB_NONE && PollUntil(kDeadline, [&] {
                                if (observer_->Active() == user) {
                                    return true;
                                }
                                observer_->Activate(user);
                                return false;
                            });
        return active ? user : XCB_NONE;
    }

    // Launches the case's program; its window, once the tool has answered.
    xcb_window_t Launch() {
        const ChildResult result =
            Run({KORVEX_WINE, kTool, "launchApp", "--specifier", GetParam().program->specifier,
                 "--focus", GetParam().focus ? "true" : "false"});
        EXPECT_EQ(result.out, "true");
        xcb_window_t window = XCB_NONE;
        PollUntil(kDeadline, [&] {
            window = observer_->WindowOfClass(GetParam().program->windowClass);
            return window != XCB_NONE;
        });
        return window;
    }

    static TemporaryFolder* prefix_;
    static std::vector<std::string> environment_;
    std::string display_;
    std::vector<std::string> desktop_;
    std::optional<X11Observer> observer_;
};

TemporaryFolder* WineFocus::prefix_ = nullptr;
std::vector<std::string> WineFocus::environment_;

TEST_P(WineFocus, KeepsOrGivesTheFocusAsAsked) {
    const xcb_window_t user = UserWindow();
    ASSERT_NE(user, XCB_NONE);
    const xcb_window_t window = Launch();
    ASSERT_NE(window, XCB_NONE) << "the program's window never appeared";
    if (GetParam().focus) {
        EXPECT_TRUE(PollUntil(kSettle, [&] { return observer_->Active() == window; }))
            << "the program's window is not active";
        EXPECT_FALSE(observer_->IsIconic(window));
    } else {
        EXPECT_TRUE(PollUntil(kSettle, [&] { return observer_->IsIconic(window); }))
            << "the program is not minimised";
        EXPECT_TRUE(PollUntil(kSettle, [&] { return observer_->Active() == user; }))
            << "the user's window is not active: active " << observer_->Active() << ", user "
            << user << ", program " << window;
        // It stays so once the tool has gone.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(observer_->Active(), user);
        EXPECT_TRUE(observer_->IsIconic(window));
    }
}

std::vector<FocusCase> Cases() {
    std::vector<FocusCase> cases;
    for (const auto& [manager, managerName] :
         {std::pair{"openbox", "Openbox"}, std::pair{"metacity", "Metacity"},
          std::pair{"xfwm4", "Xfwm4"}}) {
        for (const auto& [program, programName] :
             {std::pair{&kFocusWindow, "FocusWindow"}, std::pair{&kWinver, "Winver"}}) {
            for (const bool focus : {false, true}) {
                cases.push_back(
                    {std::string(managerName) + programName + (focus ? "True" : "False"), manager,
                     program, focus});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(X11, WineFocus, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FocusCase>& info) {
                             return info.param.name;
                         });

}  // namespace
