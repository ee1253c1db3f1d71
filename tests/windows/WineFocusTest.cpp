// The Windows tool's focus under wine on an X server (Xvfb) with a window
// manager (openbox): launched with --focus false, FocusWindow.exe sits
// minimised and the user's window (an xterm) stays active; with true its
// window is active.  The prefix is this test's own, made with the display
// set, since wine's desktop takes its display driver when the prefix's
// server starts.  This process is the subreaper of everything it starts, and
// ends the wine server and every child by its pid.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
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
const std::string kWindow = KORVEX_WINDOWS_BUILD_DIR "/tests/windows/FocusWindow.exe";
const std::string kTool = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexControlCmd.exe";
// The class wine gives the X window of a program's top-level window.
const std::string kWindowClass = "focuswindow.exe";

class WineFocus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_ = new TemporaryFolder("/tmp/korvex-wine-focus-");
        ASSERT_GT(korvextest::StartXvfb(display_), 0);
        environment_ =
            WineEnvironment(prefix_->path() + "/prefix", {"WINEARCH=win32", "DISPLAY=" + display_});
        ASSERT_GT(Spawn({"/usr/bin/openbox"}, {"PATH=/usr/bin:/bin", "DISPLAY=" + display_}), 0);
        observer_ = new X11Observer(display_);
        ASSERT_TRUE(PollUntil(kDeadline, [] { return observer_->WindowManagerRuns(); }));
        ASSERT_EQ(mkdir((prefix_->path() + "/prefix").c_str(), 0700), 0);
        // A server of its own that holds none of the runs' output pipes.
        ASSERT_EQ(Run({"wineserver", "--persistent"}).status, 0);
        // The services that wineboot starts stay as long as the server, with
        // its streams: they get /dev/null, not pipes to read to their end.
        ASSERT_TRUE(Quietly({KORVEX_WINE, "wineboot", "--init"}));
        ASSERT_EQ(Run({KORVEX_WINE, "reg", "add",
                       "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
                       "Paths\\korvexfocus.exe",
                       "/ve", "/d", WinePath(kWindow), "/f"})
                      .status,
                  0);
    }

    static void TearDownTestSuite() {
        Run({"wineserver", "-k"});
        delete observer_;
        EXPECT_TRUE(korvextest::StopAllChildren(kDeadline));
        EXPECT_TRUE(korvextest::StopAllChildren(kDeadline));
        delete prefix_;
    }

    void TearDown() override {
        // The launched window, closed by its pid through wine's server.
        Run({"wineserver", "-k"});
        EXPECT_TRUE(PollUntil(kDeadline,
                              [] { return observer_->WindowOfClass(kWindowClass) == XCB_NONE; }));
        ASSERT_EQ(Run({"wineserver", "--persistent"}).status, 0);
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
    static xcb_window_t UserWindow() {
        const std::vector<xcb_window_t> before = observer_->Clients();
        if (Spawn({"/usr/bin/xterm", "-name", "korvex-user", "-class", "KorvexUser", "-e", "sleep",
                   "600"},
                  {"PATH=/usr/bin:/bin", "DISPLAY=" + display_}) < 0) {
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

    static xcb_window_t Launch(bool focus) {
        const ChildResult result = Run({KORVEX_WINE, kTool, "launchApp", "--specifier",
                                        "korvexfocus", "--focus", focus ? "true" : "false"});
        EXPECT_EQ(result.out, "true");
        xcb_window_t window = XCB_NONE;
        PollUntil(kDeadline, [&] {
            window = observer_->WindowOfClass(kWindowClass);
            return window != XCB_NONE;
        });
        return window;
    }

    static TemporaryFolder* prefix_;
    static std::string display_;
    static std::vector<std::string> environment_;
    static X11Observer* observer_;
};

TemporaryFolder* WineFocus::prefix_ = nullptr;
std::string WineFocus::display_;
std::vector<std::string> WineFocus::environment_;
X11Observer* WineFocus::observer_ = nullptr;

TEST_F(WineFocus, FalseLeavesTheProgramMinimisedAndTheUserWindowActive) {
    const xcb_window_t user = UserWindow();
    ASSERT_NE(user, XCB_NONE);
    const xcb_window_t window = Launch(false);
    ASSERT_NE(window, XCB_NONE) << "the program's window never appeared";
    EXPECT_TRUE(PollUntil(kDeadline, [&] { return observer_->IsIconic(window); }))
        << "the program is not minimised";
    EXPECT_EQ(observer_->Active(), user);
}

TEST_F(WineFocus, TrueShowsTheProgramActive) {
    ASSERT_NE(UserWindow(), XCB_NONE);
    const xcb_window_t window = Launch(true);
    ASSERT_NE(window, XCB_NONE) << "the program's window never appeared";
    EXPECT_TRUE(PollUntil(kDeadline, [&] { return observer_->Active() == window; }))
        << "the program's window is not active";
    EXPECT_FALSE(observer_->IsIconic(window));
}

}  // namespace
