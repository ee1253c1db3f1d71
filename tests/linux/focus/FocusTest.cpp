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
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "Processes.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildPids;
using korvextest::DesktopEntry;
using korvextest::FixtureTree;
using korvextest::PollUntil;
using korvextest::XdgEnvironment;
using namespace std::chrono_literals;

// Generous: a GTK program under a software X server on a loaded machine.
constexpr auto kDeadline = 60s;

// Starts argv detached from the test's streams (all on /dev/null), with the
// given environment; with `report`, the program's descriptor 3 is a pipe
// whose first line is returned in `line` (Xvfb's display number, the bus's
// address).  The pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            std::string* line = nullptr) {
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
    close(report[1]);
    line->clear();
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    char c = 0;
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{report[0], POLLIN, 0};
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

std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The desktop as a pager sees it, through its own connection.
class Observer {
  public:
    explicit Observer(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), &screen_);
        ready_ = xcb_connection_has_error(connection_) == 0 &&
                 xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_),
                                             nullptr) != 0;
    }
    ~Observer() {
        if (ready_) {
            xcb_ewmh_connection_wipe(&ewmh_);
        }
        xcb_disconnect(connection_);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool WindowManagerRuns() {
        xcb_window_t check = XCB_NONE;
        return ready_ &&
               xcb_ewmh_get_supporting_wm_check_reply(
                   &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, ewmh_.screens[screen_]->root),
                   &check, nullptr) != 0 &&
               check != XCB_NONE;
    }
    xcb_window_t Active() {
        xcb_window_t active = XCB_NONE;
        xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_),
                                         &active, nullptr);
        return active;
    }
    // The managed windows (_NET_CLIENT_LIST).
    std::vector<xcb_window_t> Clients() {
        xcb_ewmh_get_windows_reply_t list{};
        std::vector<xcb_window_t> windows;
        if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screen_), &list,
                                           nullptr) != 0) {
            windows.assign(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
        return windows;
    }
    // Where a window's frame (its ancestor among the root's children) is in
    // the root's stacking order, bottom first; -1 when it is not there.  Not
    // every window manager keeps _NET_CLIENT_LIST_STACKING (xfwm4 does not).
    long StackIndex(xcb_window_t window) {
        const xcb_window_t root = ewmh_.screens[screen_]->root;
        std::vector<xcb_window_t> children;
        for (int depth = 0; depth < 16 && window != XCB_NONE; ++depth) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (tree == nullptr) {
                return -1;
            }
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root) {
                break;
            }
            window = parent;
        }
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (tree == nullptr) {
            return -1;
        }
        const xcb_window_t* first = xcb_query_tree_children(tree);
        const xcb_window_t* last = first + xcb_query_tree_children_length(tree);
        const xcb_window_t* at = std::find(first, last, window);
        const long index = at == last ? -1 : static_cast<long>(at - first);
        std::free(tree);
        return index;
    }
    // WM_CLASS's class part.
    std::string ClassOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr);
        std::string text;
        if (reply != nullptr) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        const std::size_t end = text.find('\0');
        return end == std::string::npos ? std::string()
                                        : text.substr(end + 1, text.find('\0', end + 1) - end - 1);
    }
    // The first window of that class, or none.
    xcb_window_t WindowOfClass(const std::string& className,
                               const std::vector<xcb_window_t>& except = {}) {
        for (const xcb_window_t window : Clients()) {
            if (std::find(except.begin(), except.end(), window) == except.end() &&
                ClassOf(window) == className) {
                return window;
            }
        }
        return XCB_NONE;
    }
    void Activate(xcb_window_t window) {
        xcb_ewmh_request_change_active_window(
            &ewmh_, screen_, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
        xcb_flush(connection_);
    }

  private:
    xcb_connection_t* connection_ = nullptr;
    int screen_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ready_ = false;
};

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
        std::string number;
        if (Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                   "1280x1024x24"},
                  {"PATH=/usr/bin:/bin"}, &number) < 0 ||
            number.empty()) {
            return false;
        }
        display_ = ":" + number;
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
    std::optional<Observer> observer_;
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
