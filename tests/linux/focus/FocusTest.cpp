// The focus of launches under real window managers: each case runs an X
// server (Xvfb) and a session bus of its own, a window manager in one of its
// configurations, and the user's window (a window of the test's own that
// counts the keys it receives, active), then launchApp.  With --focus false
// the user's window stays active and above the new one, and keys typed into
// it during the launch arrive there; with true the new window is active.
// Every launch announces a startup sequence naming the entry's class and
// program, which the program's window carries, and removes it.  Launches in
// a row and bursts of them are served by one X client, which ends soon after
// its last program.  The state is read once the tool's focus helper has
// ended, polling until a generous deadline.
//
// This process is the subreaper of everything the case starts, and stops
// each of them by its pid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "Processes.h"
#include "X11Desktop.h"
#include "X11Recorder.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildPids;
using korvextest::DesktopEntry;
using korvextest::FixtureTree;
using korvextest::PollUntil;
using korvextest::Spawn;
using korvextest::X11Observer;
using korvextest::X11Recorder;
using korvextest::XdgEnvironment;
using namespace std::chrono_literals;

// Generous: a GTK program under a software X server on a loaded machine.
constexpr auto kDeadline = 60s;
// Of the keys typed during a background launch, one in this many may reach the
// new window in the instant before the helper gives the keyboard back.  Under
// AddressSanitizer the helper and the library answer several times slower, so
// that instant widens; a correction that fails still loses a hundred keys.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kKeysPerAstray = 20;
#else
constexpr long kKeysPerAstray = 100;
#endif

std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A window manager in one configuration.
struct Manager {
    const char* name;
    std::vector<std::string> argv;
    // A configuration file (relative to HOME) and its text, or none.
    const char* configFile;
    const char* configText;
};

const char kXfwm4Prevent[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="prevent_focus_stealing" type="bool" value="true"/>
  </property>
</channel>
)";

void PrintTo(const Manager& manager, std::ostream* os) {
    *os << manager.name;
}

const std::vector<Manager>& Managers() {
    static const std::vector<Manager> managers = {
        {"Openbox", {"/usr/bin/openbox"}, nullptr, nullptr},
        {"Xfwm4", {"/usr/bin/xfwm4", "--compositor=off"}, nullptr, nullptr},
        {"Xfwm4Prevent",
         {"/usr/bin/xfwm4", "--compositor=off"},
         ".config/xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml",
         kXfwm4Prevent},
        {"Fluxbox", {"/usr/bin/fluxbox"}, nullptr, nullptr},
        {"Icewm", {"/usr/bin/icewm"}, nullptr, nullptr},
        {"Metacity", {"/usr/bin/metacity"}, nullptr, nullptr},
        {"Marco", {"/usr/bin/marco"}, nullptr, nullptr},
        {"Kwin", {"/usr/bin/kwin_x11"}, nullptr, nullptr},
        {"KwinMedium",
         {"/usr/bin/kwin_x11"},
         ".config/kwinrc",
         "[Windows]\nFocusStealingPreventionLevel=2\n"},
        {"KwinHigh",
         {"/usr/bin/kwin_x11"},
         ".config/kwinrc",
         "[Windows]\nFocusStealingPreventionLevel=3\n"},
        {"Mutter", {"/usr/bin/mutter", "--x11"}, nullptr, nullptr},
    };
    return managers;
}

// A program to launch: its entry's Exec and StartupWMClass, and the class of
// its windows.
struct Program {
    const char* name;
    const char* exec;
    const char* startupWmClass;  // "" for none
    const char* className;
};

const Program kXterm = {"Xterm", "xterm", "XTerm", "XTerm"};
const Program kGtk3 = {"Gtk3", "gtk3-widget-factory", "", "Gtk3-widget-factory"};
const Program kGtk4 = {"Gtk4", "gtk4-demo", "", "gtk4-demo"};
const Program kQt5 = {"Qt5",
                      "/usr/lib/x86_64-linux-gnu/qt5/examples/widgets/widgets/lineedits/lineedits",
                      "", "lineedits"};
const Program kZenity = {"Zenity", "zenity --entry --text=Korvex", "", "Zenity"};
// A single-instance GTK 3 application already running, whose running
// process opens the window.
const Program kGtkRunning = {"GtkRunning", "gtk3-icon-browser", "", "Gtk3-icon-browser"};

class FocusDesktop {
  protected:
    ~FocusDesktop() {
        // Everything the case started, and what reparented to this process
        // once those ended (the bus's services, the launched programs).
        recorder_.reset();
        observer_.reset();
        for (int round = 0; round < 3 && !ChildPids().empty(); ++round) {
            EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)) << "a process could not be reaped";
        }
    }

    // Xvfb, the bus and the window manager; false when one did not start.
    bool StartDesktop(const Manager& manager) {
        for (const char* dir : {"home", "data/applications"}) {
            tree_.Folder(dir);
        }
        if (manager.configFile != nullptr) {
            tree_.File(std::string("home/") + manager.configFile, manager.configText);
        }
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
                           .Set("QT_QPA_PLATFORM", "xcb")
                           .Set("KWIN_COMPOSE", "N")
                           .Set("GSETTINGS_BACKEND", "memory")
                           .Variables();
        if (Spawn(manager.argv, environment_) < 0) {
            return false;
        }
        observer_.emplace(display_);
        recorder_.emplace(display_);
        return recorder_->Ready() &&
               PollUntil(kDeadline, [&] { return observer_->WindowManagerRuns(); });
    }

    void AddEntry(const std::string& id, const Program& program) {
        DesktopEntry entry;
        entry.Name("App").Exec(program.exec);
        if (*program.startupWmClass != '\0') {
            entry.Set("StartupWMClass", program.startupWmClass);
        }
        tree_.File("data/applications/" + id + ".desktop", entry.Text());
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

    // The user's window, managed and active; XCB_NONE when it never became so.
    xcb_window_t StartUserWindow(const std::string& instance, const std::string& className) {
        const xcb_window_t user = recorder_->MapUserWindow(instance, className);
        // Active, and still so a moment later: a window manager may focus a
        // program's window that mapped before it late (mutter).
        int activeRounds = 0;
        const bool active = PollUntil(kDeadline, [&] {
            recorder_->Pump();
            if (observer_->Active() == user) {
                return ++activeRounds >= 60;
            }
            activeRounds = 0;
            observer_->Activate(user);
            return false;
        });
        return active ? user : XCB_NONE;
    }

    korvextest::ChildResult Launch(const std::string& id, bool focus) {
        ChildOptions options;
        options.environment = environment_;
        options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
        return korvextest::RunChild(
            {KORVEX_TOOL, "launchApp", "--specifier", id, "--focus", focus ? "true" : "false"},
            options);
    }

    int FocusHelpers() {
        int helpers = 0;
        for (const pid_t pid : ChildPids()) {
            if (Comm(pid) == "KorvexFocus" && korvextest::ProcessState(pid) != 'Z') {
                ++helpers;
            }
        }
        return helpers;
    }

    bool HelperEnds() {
        return PollUntil(kDeadline, [&] {
            recorder_->Pump();
            return FocusHelpers() == 0;
        });
    }

    FixtureTree tree_;
    std::string display_;
    std::vector<std::string> environment_;
    std::optional<X11Observer> observer_;
    std::optional<X11Recorder> recorder_;
};

// The value of FIELD=... in a startup-notification message, "" without one.
std::string Field(const std::string& message, const std::string& field) {
    const std::size_t at = message.find(" " + field + "=");
    if (at == std::string::npos) {
        return std::string();
    }
    std::string value = message.substr(at + field.size() + 2);
    if (!value.empty() && value[0] == '"') {
        return value.substr(1, value.find('"', 1) - 1);
    }
    return value.substr(0, value.find(' '));
}

struct FocusCase {
    std::string name;
    Manager manager;
    Program program;
    bool focus;
};

void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowManagerFocus : public ::testing::TestWithParam<FocusCase>, protected FocusDesktop {};

// The end state, the sequence announced for the launch and what the
// program's window carries of it; for false, the keys typed into the user's
// window during the launch, and how long another window was active.
TEST_P(WindowManagerFocus, KeepsOrGivesTheFocusAsAsked) {
    const FocusCase& c = GetParam();
    AddEntry("korvex-focus-app", c.program);
    ASSERT_TRUE(StartDesktop(c.manager)) << "no desktop with " << c.manager.name;
    if (std::string(c.program.name) == "GtkRunning") {
        ASSERT_NE(StartWindow({"/usr/bin/gtk3-icon-browser"}, c.program.className), XCB_NONE);
    }
    // The user's window is of the launch's class where it can be: it is
    // still not the launch's.
    const bool sameClass = std::string(c.program.name) == "Xterm";
    const xcb_window_t user =
        StartUserWindow(sameClass ? "xterm" : "korvex-user", sameClass ? "XTerm" : "KorvexUser");
    ASSERT_NE(user, XCB_NONE) << "the user's window never became active";
    const std::vector<xcb_window_t> before = observer_->Clients();
    const std::size_t changesBefore = recorder_->ActiveChanges().size();
    const int activationsBefore = recorder_->ActivationRequests();
    const int restacksBefore = recorder_->RestackRequests();

    // Keys typed steadily (every 4 ms) from the launch until the helper ended.
    std::future<korvextest::ChildResult> launch =
        std::async(std::launch::async, [&] { return Launch("korvex-focus-app", c.focus); });
    xcb_window_t launched = XCB_NONE;
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    bool launchReturned = false;
    while (std::chrono::steady_clock::now() < end) {
        if (!c.focus) {
            recorder_->TypeKey();
        }
        recorder_->Pump();
        std::this_thread::sleep_for(4ms);
        if (!launchReturned && launch.wait_for(0s) == std::future_status::ready) {
            launchReturned = true;
        }
        if (launched == XCB_NONE && recorder_->KeysSent() % 10 == 0) {
            launched = observer_->WindowOfClass(c.program.className, before);
        }
        if (launchReturned && launched != XCB_NONE && recorder_->KeysSent() % 10 == 0 &&
            (c.focus || recorder_->KeysSent() >= 400) && FocusHelpers() == 0) {
            break;
        }
    }
    const korvextest::ChildResult result = launch.get();
    ASSERT_EQ(result.out, "true") << result.err;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    ASSERT_NE(launched, XCB_NONE) << "the program's window never appeared";
    ASSERT_TRUE(HelperEnds()) << "the focus helper did not end";
    const xcb_timestamp_t now = recorder_->ServerTime();
    recorder_->Pump();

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
        recorder_->Pump();
        const long away = recorder_->LongestAway(user, changesBefore, now);
        RecordProperty("keys_sent", recorder_->KeysSent());
        RecordProperty("keys_received", recorder_->KeysReceived());
        RecordProperty("longest_steal_ms", static_cast<int>(away));
        std::cout << "[ focus    ] " << c.name << ": " << recorder_->KeysReceived() << " of "
                  << recorder_->KeysSent() << " keys in the user's window, longest steal " << away
                  << " ms, " << recorder_->ActivationRequests() - activationsBefore
                  << " activations, " << recorder_->RestackRequests() - restacksBefore
                  << " restacks\n";
        // A window manager that gives the new window the keyboard does so
        // before anyone can answer: a key typed in that instant may go there
        // (1 in 100 at most, against 158 in 400 without the helper's
        // prevention and immediate correction).
        EXPECT_LE(recorder_->KeysSent() - recorder_->KeysReceived(),
                  recorder_->KeysSent() / kKeysPerAstray)
            << "keys typed into the user's window went to another";
    }

    // The sequence: announced with the entry's class and program, carried by
    // the program's window where it reads it (GTK), and removed (the helper's
    // last requests may reach the server after it ended).
    std::string id;
    const auto removed = [&] {
        recorder_->Pump();
        for (const std::string& message : recorder_->StartupMessages()) {
            if (message.rfind("new:", 0) == 0 && Field(message, "ID").find("KorvexControl") == 0) {
                id = Field(message, "ID");
            }
            if (!id.empty() && message.rfind("remove:", 0) == 0 && Field(message, "ID") == id) {
                return true;
            }
        }
        return false;
    };
    const bool wasRemoved = PollUntil(10s, removed);
    ASSERT_FALSE(id.empty()) << "no startup sequence was announced: no focus helper ran";
    EXPECT_TRUE(wasRemoved) << "the sequence " << id << " was not removed: " << [&] {
        std::string all;
        for (const std::string& message : recorder_->StartupMessages()) {
            all += message + "\n";
        }
        return all;
    }();
    for (const std::string& message : recorder_->StartupMessages()) {
        if (message.rfind("new:", 0) == 0 && Field(message, "ID") == id) {
            const std::string exec = c.program.exec;
            const std::string program = exec.substr(0, exec.find(' '));
            const std::string name = program.substr(program.rfind('/') + 1);
            EXPECT_EQ(Field(message, "WMCLASS"),
                      *c.program.startupWmClass != '\0' ? c.program.startupWmClass : name)
                << message;
            EXPECT_EQ(Field(message, "BIN"), name) << message;
            EXPECT_NE(id.find(c.focus ? "_TIME" : "_TIME0"), std::string::npos) << message;
        }
    }
    const std::string carried = observer_->StartupIdOf(launched);
    if (!carried.empty()) {
        EXPECT_EQ(carried, id) << "the program ran without the helper's identifier";
    }
}

std::vector<FocusCase> Cases() {
    std::vector<FocusCase> cases;
    for (const Manager& manager : Managers()) {
        for (const Program& program : {kXterm, kGtk3, kGtk4, kQt5, kZenity, kGtkRunning}) {
            for (const bool focus : {false, true}) {
                cases.push_back(
                    {std::string(manager.name) + program.name + (focus ? "True" : "False"), manager,
                     program, focus});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(X11, WindowManagerFocus, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FocusCase>& info) {
                             return info.param.name;
                         });

// Launches in a row and bursts of them, per window manager.
class WindowManagerLaunches : public ::testing::TestWithParam<Manager>, protected FocusDesktop {};

// Ten background launches back to back: the user's window is the one kept,
// active and above every new window, and the display never has more than
// one helper's X client.
TEST_P(WindowManagerLaunches, TenInARowKeepTheUsersWindow) {
    AddEntry("korvex-focus-app", kXterm);
    ASSERT_TRUE(StartDesktop(GetParam()));
    const xcb_window_t user = StartUserWindow("korvex-user", "KorvexUser");
    ASSERT_NE(user, XCB_NONE);
    const int clients = recorder_->ServerClients();
    const std::vector<xcb_window_t> before = observer_->Clients();
    recorder_->Pump();
    const int requestsBefore = recorder_->ActivationRequests() + recorder_->RestackRequests();
    int most = clients;
    std::future<void> launches = std::async(std::launch::async, [&] {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(Launch("korvex-focus-app", false).out, "true");
        }
    });
    // The launched xterms' own clients apart: those are counted as windows.
    while (launches.wait_for(2ms) != std::future_status::ready) {
        const std::size_t windows = observer_->Clients().size() - before.size();
        most = std::max(most, recorder_->ServerClients() - static_cast<int>(windows));
    }
    launches.get();
    std::vector<xcb_window_t> launched;
    ASSERT_TRUE(PollUntil(kDeadline,
                          [&] {
                              launched.clear();
                              for (const xcb_window_t window : observer_->Clients()) {
                                  if (std::find(before.begin(), before.end(), window) ==
                                      before.end()) {
                                      launched.push_back(window);
                                  }
                              }
                              return launched.size() == 10;
                          }))
        << launched.size() << " of 10 windows appeared";
    ASSERT_TRUE(HelperEnds());
    EXPECT_TRUE(PollUntil(kDeadline,
                          [&] {
                              if (observer_->Active() != user) {
                                  return false;
                              }
                              const long at = observer_->StackIndex(user);
                              return std::all_of(launched.begin(), launched.end(),
                                                 [&](xcb_window_t window) {
                                                     return observer_->StackIndex(window) < at;
                                                 });
                          }))
        << "the user's window is not active above the ten: active " << observer_->Active();
    recorder_->Pump();
    std::cout << "[ focus    ] " << GetParam().name
              << " ten in a row: " << recorder_->ActivationRequests() << " activations, "
              << recorder_->RestackRequests() << " restacks, at most " << most - clients
              << " clients more\n";
    EXPECT_LE(recorder_->ActivationRequests() + recorder_->RestackRequests() - requestsBefore,
              10 * 16);
}

// Forty background launches of a program without a window, all at once:
// one helper's X client at most, a bounded number of requests, and no
// helper left soon after the last program ended.
TEST_P(WindowManagerLaunches, ABurstOfWindowlessLaunchesIsOneClientThatEndsSoon) {
    AddEntry("korvex-windowless", {"Windowless", "true", "", ""});
    ASSERT_TRUE(StartDesktop(GetParam()));
    ASSERT_NE(StartUserWindow("korvex-user", "KorvexUser"), XCB_NONE);
    const int clients = recorder_->ServerClients();
    recorder_->Pump();
    const int requestsBefore = recorder_->ActivationRequests() + recorder_->RestackRequests();
    int most = clients;
    std::vector<std::future<korvextest::ChildResult>> launches;
    for (int i = 0; i < 40; ++i) {
        launches.push_back(
            std::async(std::launch::async, [&] { return Launch("korvex-windowless", false); }));
    }
    const auto allReturned = [&] {
        return std::all_of(launches.begin(), launches.end(), [](const auto& launch) {
            return launch.wait_for(0s) == std::future_status::ready;
        });
    };
    while (!allReturned()) {
        most = std::max(most, recorder_->ServerClients());
        std::this_thread::sleep_for(2ms);
    }
    for (auto& launch : launches) {
        EXPECT_EQ(launch.get().out, "true");
    }
    const auto returned = std::chrono::steady_clock::now();
    // Each watch ends 0.3 s after its program: the generous bound is still
    // far below the 15 s a watch may last.
    EXPECT_TRUE(PollUntil(5s,
                          [&] {
                              most = std::max(most, recorder_->ServerClients());
                              return FocusHelpers() == 0;
                          }))
        << "a helper still runs "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 returned)
               .count()
        << " ms after the last launch";
    std::cout << "[ focus    ] " << GetParam().name << " burst: at most " << most - clients
              << " clients more, helper gone after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - returned)
                     .count()
              << " ms\n";
    EXPECT_LE(most, clients + 1) << "more than one helper connected to the display";
    recorder_->Pump();
    EXPECT_EQ(recorder_->ActivationRequests() + recorder_->RestackRequests(), requestsBefore);
}

// With false, a window the user activates during the launch is the one kept.
TEST_P(WindowManagerLaunches, AWindowTheUserActivatesIsKept) {
    AddEntry("korvex-focus-app", kGtk3);
    ASSERT_TRUE(StartDesktop(GetParam()));
    const xcb_window_t other = StartWindow(
        {"/usr/bin/xterm", "-name", "korvex-other", "-class", "KorvexOther", "-e", "sleep", "600"},
        "KorvexOther");
    ASSERT_NE(other, XCB_NONE);
    ASSERT_NE(StartUserWindow("korvex-user", "KorvexUser"), XCB_NONE);
    const std::vector<xcb_window_t> before = observer_->Clients();
    std::future<korvextest::ChildResult> launch =
        std::async(std::launch::async, [&] { return Launch("korvex-focus-app", false); });
    xcb_window_t launched = XCB_NONE;
    ASSERT_TRUE(PollUntil(kDeadline, [&] {
        launched = observer_->WindowOfClass(kGtk3.className, before);
        return launched != XCB_NONE;
    }));
    // The user turns to another window of theirs while the helper watches.
    ASSERT_TRUE(FocusHelpers() > 0 || launch.wait_for(0s) != std::future_status::ready);
    ASSERT_TRUE(PollUntil(kDeadline, [&] {
        if (observer_->Active() == other) {
            return true;
        }
        observer_->Activate(other);
        return false;
    }));
    EXPECT_EQ(launch.get().out, "true");
    ASSERT_TRUE(HelperEnds());
    EXPECT_EQ(observer_->Active(), other) << "the window the user chose was taken back";
}

// A program that takes the focus 1.1 s after its window mapped: still within
// the watch, so it is taken back.
TEST_P(WindowManagerLaunches, AProgramThatTakesTheFocusLateGivesItBack) {
    AddEntry("korvex-late", {"Late", KORVEX_LATE_FOCUS, "KorvexLate", "KorvexLate"});
    ASSERT_TRUE(StartDesktop(GetParam()));
    const xcb_window_t user = StartUserWindow("korvex-user", "KorvexUser");
    ASSERT_NE(user, XCB_NONE);
    EXPECT_EQ(Launch("korvex-late", false).out, "true");
    xcb_window_t late = XCB_NONE;
    ASSERT_TRUE(PollUntil(kDeadline, [&] {
        late = observer_->WindowOfClass("KorvexLate");
        return late != XCB_NONE;
    }));
    // Once it has taken the focus, and the helper has ended.
    ASSERT_TRUE(
        PollUntil(kDeadline, [&] { return observer_->HasProperty(late, "_KORVEX_LATE_FOCUSED"); }));
    ASSERT_TRUE(HelperEnds());
    EXPECT_TRUE(PollUntil(5s, [&] { return observer_->Active() == user; }))
        << "the late focus was not taken back: active " << observer_->Active();
}

INSTANTIATE_TEST_SUITE_P(X11, WindowManagerLaunches, ::testing::ValuesIn(Managers()),
                         [](const ::testing::TestParamInfo<Manager>& info) {
                             return std::string(info.param.name);
                         });

// An X server that accepts the connection and never answers, its socket
// where xcb looks first for display N (the abstract "/tmp/.X11-unix/XN").
class SilentServer {
  public:
    SilentServer() {
        for (int number = 4000 + static_cast<int>(getpid() % 1000); number < 6000; ++number) {
            fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                listen(fd_, 64) == 0) {
                display_ = ":" + std::to_string(number);
                return;
            }
            close(fd_);
            fd_ = -1;
        }
    }
    ~SilentServer() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    const std::string& Display() const { return display_; }

  private:
    int fd_ = -1;
    std::string display_;
};

// A caller that ignores or blocks SIGALRM, against a server that never
// answers: launchApp returns, the program runs, and no helper stays.
TEST(FocusBounds, HoldNoLongerThanTheClockAllowsWhateverTheCallersSignals) {
    const SilentServer server;
    ASSERT_FALSE(server.Display().empty());
    FixtureTree tree;
    tree.Folder("home");
    const std::string ran = tree.Path("ran");
    tree.File("data/applications/korvex-touch.desktop",
              DesktopEntry().Name("Touch").Exec("/usr/bin/touch " + ran).Text());
    for (const char* signals : {"--ignore-signal=ALRM", "--block-signal=ALRM"}) {
        for (const char* focus : {"false", "true"}) {
            SCOPED_TRACE(std::string(signals) + " --focus " + focus);
            unlink(ran.c_str());
            ChildOptions options;
            options.environment = XdgEnvironment()
                                      .Home(tree.Path("home"))
                                      .DataHome(tree.Path("data"))
                                      .DataDirs({tree.Path("none")})
                                      .Path({"/usr/bin", "/bin"})
                                      .Set("DISPLAY", server.Display())
                                      .Variables();
            options.deadline = 30s;
            const korvextest::ChildResult result =
                korvextest::RunChild({"/usr/bin/env", signals, KORVEX_TOOL, "launchApp",
                                      "--specifier", "korvex-touch", "--focus", focus},
                                     options);
            ASSERT_FALSE(result.timedOut) << "launchApp did not return";
            EXPECT_EQ(result.out, "true") << result.err;
            EXPECT_TRUE(PollUntil(kDeadline, [&] { return access(ran.c_str(), F_OK) == 0; }))
                << "the program never ran";
            EXPECT_TRUE(PollUntil(kDeadline, [&] {
                for (const pid_t pid : ChildPids()) {
                    if (Comm(pid) == "KorvexFocus" && korvextest::ProcessState(pid) != 'Z') {
                        return false;
                    }
                }
                return true;
            })) << "a helper stayed";
            EXPECT_TRUE(korvextest::StopAllChildren(kDeadline));
        }
    }
}

// The helper itself, started with SIGALRM ignored and blocked (the library
// resets what the caller set, the helper does not count on that), against a
// server that never answers: it lets the program go (closes the hold)
// within its bound, and ends.
TEST(FocusBounds, TheHelperEndsOnItsOwnClockAgainstASilentServer) {
    const SilentServer server;
    ASSERT_FALSE(server.Display().empty());
    int hold[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    const std::vector<std::string> argv = {"/usr/bin/env",
                                           "--ignore-signal=ALRM",
                                           "--block-signal=ALRM",
                                           KORVEX_FOCUS_HELPER,
                                           "false",
                                           std::to_string(getpid()),
                                           "3",
                                           "KorvexProbe",
                                           "korvex-probe"};
    const std::vector<std::string> environment = {"DISPLAY=" + server.Display(),
                                                  "PATH=/usr/bin:/bin"};
    const std::vector<char*> args = korvextest::ExecPointers(argv);
    const std::vector<char*> envp = korvextest::ExecPointers(environment);
    const pid_t helper = fork();
    if (helper == 0) {
        dup2(hold[1], 3);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(hold[1]);
    ASSERT_GT(helper, 0);
    // The hold ends (every copy closed) well within the watchdog.
    pollfd ready{hold[0], POLLIN, 0};
    char byte = 0;
    const bool released = poll(&ready, 1, 30000) == 1 && read(hold[0], &byte, 1) == 0;
    close(hold[0]);
    EXPECT_TRUE(released) << "the helper held the program";
    EXPECT_TRUE(PollUntil(kDeadline, [&] { return korvextest::ProcessState(helper) == 'Z'; }))
        << "the helper did not end";
    EXPECT_TRUE(korvextest::StopAndReap(helper, kDeadline));
}

}  // namespace
