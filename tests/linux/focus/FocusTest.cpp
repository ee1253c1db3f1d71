// The focus of a launch under real window managers: each case runs an X
// server (Xvfb) and a session bus of its own, a window manager, the user's
// window (an xterm, active), and then launchApp of an xterm (which speaks no
// startup notification), a GTK 3 program, or a single-instance GTK 3
// application already running, which opens its window in the first process.
// With --focus false the user's window stays active and above the new one;
// with true the new window is active.  The state is read once the tool's
// focus helper has ended, polling until a generous deadline.
//
// This process is the subreaper of everything the case starts, and stops
// each of them by its pid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "Processes.h"
#include "X11Desktop.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildPids;
using korvextest::DesktopEntry;
using korvextest::FixtureTree;
using korvextest::PollUntil;
using korvextest::Spawn;
using korvextest::X11Observer;
using korvextest::XdgEnvironment;
using namespace std::chrono_literals;

// Generous: a GTK program under a software X server on a loaded machine.
constexpr auto kDeadline = 60s;

std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

enum class Program { kXterm, kGtk, kGtkRunning };

struct FocusCase {
    const char* name;
    const char* windowManager;
    Program program;
    bool focus;
};

void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowManagerFocus : public ::testing::TestWithParam<FocusCase> {
  protected:
    void TearDown() override {
        // Everything the case started, and what reparented to this process
        // once those ended (the bus's services, the launched programs).
        for (int round = 0; round < 3 && !ChildPids().empty(); ++round) {
            EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)) << "a process could not be reaped";
        }
    }

    // Xvfb, the bus and the window manager; false when one did not start.
    bool StartDesktop(const std::string& windowManager) {
        if (korvextest::StartXvfb(display_) < 0) {
            return false;
        }
        std::string bus;
        if (Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3"},
                  {"PATH=/usr/bin:/bin"}, &bus) < 0 ||
            bus.empty()) {
            return false;
        }
        environment_ = XdgEnvironment()
                           .Home(tree_.Path("home"))
                           .DataHome(tree_.Path("data"))
                           // The window managers' themes and the programs' icons;
                           // the entry is the user's, before any of these.
                           .DataDirs({"/usr/share"})
                           .Path({"/usr/bin", "/bin"})
                           .Set("DISPLAY", display_)
                           .Set("DBUS_SESSION_BUS_ADDRESS", bus)
                           .Set("NO_AT_BRIDGE", "1")
                           .Set("GDK_BACKEND", "x11")
                           .Set("GSETTINGS_BACKEND", "memory")
                           .Variables();
        std::vector<std::string> argv = {"/usr/bin/" + windowManager};
        if (windowManager == "xfwm4") {
            argv.push_back("--compositor=off");
        }
        if (Spawn(argv, environment_) < 0) {
            return false;
        }
        observer_.emplace(display_);
        return PollUntil(kDeadline, [&] { return observer_->WindowManagerRuns(); });
    }

    // Starts a program and waits for a window of its class that was not there.
    xcb_window_t StartWindow(const std::vector<std::string>& argv, const std::string& className) {
        const std::vector<xcb_window_t> before = observer_->Clients();
        if (Spawn(argv, environment_) < 0) {
            return XCB_NONE;
        }
        xcb_window_t window = XCB_NONE;
        PollUntil(kDeadline, [&] {
            window = observer_->WindowOfClass(className, before);
            return window != XCB_NONE;
        });
        return window;
    }

    bool FocusHelperRuns() {
        for (const pid_t pid : ChildPids()) {
            if (Comm(pid) == "KorvexFocus" && korvextest::ProcessState(pid) != 'Z') {
                return true;
            }
        }
        return false;
    }

    FixtureTree tree_;
    std::string display_;
    std::vector<std::string> environment_;
    std::optional<X11Observer> observer_;
};

TEST_P(WindowManagerFocus, KeepsOrGivesTheFocusAsAsked) {
    const FocusCase& c = GetParam();
    for (const char* dir : {"home", "data/applications"}) {
        tree_.Folder(dir);
    }
    const char* program = c.program == Program::kXterm ? "xterm"
                          : c.program == Program::kGtk ? "gtk3-widget-factory"
                                                       : "gtk3-icon-browser";
    const std::string className = c.program == Program::kXterm ? "XTerm"
                                  : c.program == Program::kGtk ? "Gtk3-widget-factory"
                                                               : "Gtk3-icon-browser";
    tree_.File("data/applications/korvex-focus-app.desktop",
               DesktopEntry().Name("App").Exec(program).Text());
    ASSERT_TRUE(StartDesktop(c.windowManager)) << "no desktop with " << c.windowManager;

    std::vector<xcb_window_t> before;
    if (c.program == Program::kGtkRunning) {
        ASSERT_NE(StartWindow({"/usr/bin/gtk3-icon-browser"}, className), XCB_NONE);
    }
    const xcb_window_t user = StartWindow(
        {"/usr/bin/xterm", "-name", "korvex-user", "-class", "KorvexUser", "-e", "sleep", "600"},
        "KorvexUser");
    ASSERT_NE(user, XCB_NONE);
    ASSERT_TRUE(PollUntil(kDeadline, [&] {
        if (observer_->Active() == user) {
            return true;
        }
        observer_->Activate(user);
        return false;
    })) << "the user's window never became active";
    before = observer_->Clients();

    ChildOptions options;
    options.environment = environment_;
    options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
    const korvextest::ChildResult result =
        korvextest::RunChild({KORVEX_TOOL, "launchApp", "--specifier", "korvex-focus-app",
                              "--focus", c.focus ? "true" : "false"},
                             options);
    ASSERT_EQ(result.out, "true") << result.err;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");

    xcb_window_t launched = XCB_NONE;
    ASSERT_TRUE(PollUntil(kDeadline, [&] {
        launched = observer_->WindowOfClass(className, before);
        return launched != XCB_NONE;
    })) << "the program's window never appeared";
    ASSERT_TRUE(PollUntil(kDeadline, [&] { return !FocusHelperRuns(); }))
        << "the focus helper did not end";

    if (c.focus) {
        EXPECT_TRUE(PollUntil(kDeadline, [&] { return observer_->Active() == launched; }))
            << "the new window is not active";
    } else {
        EXPECT_TRUE(PollUntil(kDeadline,
                              [&] {
                                  return observer_->Active() == user &&
                                         observer_->StackIndex(user) >
                                             observer_->StackIndex(launched);
                              }))
            << "the user's window is not active above the new one: active " << observer_->Active()
            << ", user " << user << ", new " << launched;
    }
}

std::vector<FocusCase> Cases() {
    static const std::string names[] = {"Openbox", "Metacity", "Xfwm4"};
    static const char* managers[] = {"openbox", "metacity", "xfwm4"};
    static std::vector<std::string> keep;
    std::vector<FocusCase> cases;
    keep.reserve(18);
    for (int m = 0; m < 3; ++m) {
        for (const auto& [program, programName] :
             {std::pair{Program::kXterm, "Xterm"}, std::pair{Program::kGtk, "Gtk"},
              std::pair{Program::kGtkRunning, "GtkRunning"}}) {
            for (const bool focus : {false, true}) {
                keep.push_back(names[m] + programName + (focus ? "True" : "False"));
                cases.push_back({keep.back().c_str(), managers[m], program, focus});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(X11, WindowManagerFocus, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FocusCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
