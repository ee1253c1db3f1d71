// The focus of a launch in Wayland sessions: each case runs a compositor of
// its own (headless sway, or kwin_wayland on its virtual output, each with
// XWayland) with its own runtime folder, socket and session bus, the user's
// window (a GTK 3 program under Wayland, focused), and then launchApp of a
// GTK 3 program under Wayland or of an xterm through XWayland (once, through
// a shell of the entry, or ten back to back).  Every change of the keyboard
// focus is recorded as the compositor reports it (sway's window events; a
// KWin script's clientActivated), so that the test sees how long the new
// window held the focus on the way, not only the end state; on sway, keys
// typed into the user's terminal all along a launch are counted too.
//
// This process is the subreaper of everything the case starts, and stops
// each of them by its pid.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "ListeningSocket.h"
#include "Processes.h"
#include "SwayIpc.h"
#include "SwayTree.h"
#include "X11Desktop.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildPids;
using korvextest::FixtureTree;
using korvextest::PollUntil;
using korvextest::Spawn;
using korvextest::XdgEnvironment;
using oxbel::korvex::wayland_focus::Deadline;
using oxbel::korvex::wayland_focus::ParseWindowEvent;
using oxbel::korvex::wayland_focus::SwayIpc;
using namespace std::chrono_literals;

// Generous: GTK and XWayland on software rendering on a loaded machine.
constexpr auto kDeadline = 60s;
// Typed by wtype while a launch runs.  How long the new window held the
// keyboard is recorded, not asserted: it is a figure of the machine's load
// (under the sanitizers on two cores a correction takes ~80 ms).  What is
// asserted is what a user feels: one key in ten at most goes astray, where
// a focus left for one 400 ms retry takes a hundred and no correction all.
constexpr int kKeys = 500;
constexpr int kKeyGapMilliseconds = 4;
constexpr int kKeysAtMostLost = kKeys / 10;
// sway refuses to run as root; its clients here are root's, which XWayland
// is told to let in.
constexpr const char* kSwayUser = "65534";

// kWlroots is sway for a program that does not see its IPC socket
// (SWAYSOCK unset): what any wlroots compositor offers.
enum class Compositor { kSway, kWlroots, kKWin };
// kXWaylandChild: an xterm that a shell started by the entry starts, so that
// the window is a descendant's of the launched program.
enum class Client { kWayland, kXWayland, kXWaylandChild };

struct WaylandCase {
    const char* name;
    Compositor compositor;
    Client client;
    bool focus;
    int launches;  // back to back
    // The user types into a terminal (foot) all along the launch (sway's
    // virtual keyboard, through wtype), and counts the keys that reach it.
    bool typing;
};

void PrintTo(const WaylandCase& c, std::ostream* os) {
    *os << c.name;
}

// A window appearing ('n') or taking the focus ('f'), at a time in ms on the
// compositor's clock or this process's; pid 0 is the focus on no window.
struct FocusEvent {
    char kind;
    double milliseconds;
    long pid;
};

std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

long FileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The first name in a folder that starts with prefix and has no ".lock".
std::string FindInFolder(const std::string& folder, const std::string& prefix) {
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0 &&
                name.find(".lock") == std::string::npos) {
                found = name;
            }
        }
        closedir(dir);
    }
    return found;
}

class WaylandFocus : public ::testing::TestWithParam<WaylandCase> {
  protected:
    void TearDown() override {
        stop_ = true;
        if (monitor_.joinable()) {
            monitor_.join();
        }
        for (int round = 0; round < 3 && !ChildPids().empty(); ++round) {
            EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)) << "a process could not be reaped";
        }
    }

    XdgEnvironment Base() const {
        return XdgEnvironment()
            .Home(tree_.Path("home"))
            .DataHome(tree_.Path("data"))
            .DataDirs({"/usr/share"})
            .Path({"/usr/bin", "/bin"})
            .Set("XDG_RUNTIME_DIR", tree_.Path("run"))
            .Set("NO_AT_BRIDGE", "1")
            .Set("GDK_BACKEND", "wayland")
            .Set("GSETTINGS_BACKEND", "memory");
    }

    bool StartBus(XdgEnvironment& environment) {
        std::string bus;
        if (Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3"},
                  {"PATH=/usr/bin:/bin"}, &bus) < 0 ||
            bus.empty()) {
            return false;
        }
        environment.Set("DBUS_SESSION_BUS_ADDRESS", bus);
        return true;
    }

    bool StartSway() {
        // sway's user must reach its runtime folder and configuration.
        chmod(tree_.Root().c_str(), 0755);
        tree_.Folder("run", 0700);
        if (chown(tree_.Path("run").c_str(), 65534, 65534) != 0) {
            return false;
        }
        tree_.File("sway.config",
                   "xwayland enable\n"
                   "exec /bin/sh -c 'xhost +si:localuser:root && echo \"$DISPLAY\" > " +
                       tree_.Path("run/display") + "'\n");
        XdgEnvironment environment = Base();
        if (!StartBus(environment)) {
            return false;
        }
        environment.Set("WLR_BACKENDS", "headless")
            .Set("WLR_LIBINPUT_NO_DEVICES", "1")
            .Set("WLR_RENDERER", "pixman");
        if (Spawn({"/usr/bin/setpriv", std::string("--reuid=") + kSwayUser,
                   std::string("--regid=") + kSwayUser, "--clear-groups", "/usr/bin/sway", "-c",
                   tree_.Path("sway.config")},
                  environment.Variables()) < 0) {
            return false;
        }
        std::string display;
        std::string socket;
        std::string wayland;
        if (!PollUntil(kDeadline, [&] {
                display = ReadFirstLine(tree_.Path("run/display"));
                socket = FindInFolder(tree_.Path("run"), "sway-ipc.");
                wayland = FindInFolder(tree_.Path("run"), "wayland-");
                return !display.empty() && !socket.empty() && !wayland.empty();
            })) {
            return false;
        }
        const std::string swaySocket = tree_.Path("run/" + socket);
        environment_ = environment.Set("WAYLAND_DISPLAY", wayland)
                           .Set("DISPLAY", display)
                           .Set("SWAYSOCK", swaySocket)
                           .Variables();
        std::unique_ptr<SwayIpc> ipc = SwayIpc::Connect(swaySocket);
        if (ipc == nullptr || !ipc->Ask(SwayIpc::kSubscribe, R"(["window"])", Deadline(10s))) {
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        monitor_ = std::thread([this, start, ipc = std::move(ipc)] {
            while (!stop_ && !ipc->Failed()) {
                const std::optional<SwayIpc::Message> message = ipc->Receive(Deadline(50ms));
                if (!message || message->type != SwayIpc::kWindowEvent) {
                    continue;
                }
                const auto event = ParseWindowEvent(message->payload);
                if (event && (event->change == "new" || event->change == "focus")) {
                    const std::chrono::duration<double, std::milli> at =
                        std::chrono::steady_clock::now() - start;
                    const std::lock_guard<std::mutex> lock(mutex_);
                    events_.push_back({event->change == "new" ? 'n' : 'f', at.count(), event->pid});
                }
            }
        });
        return true;
    }

    bool StartKWin() {
        tree_.Folder("run", 0700);
        // The installed binary carries a file capability, which exec refuses
        // where the process may not have it (a container); a copy has none.
        tree_.Copy("/usr/bin/kwin_wayland", "kwin_wayland");
        tree_.File(
            "session",
            "#!/bin/sh\necho \"$DISPLAY\" > " + tree_.Path("run/display") + "\nexec sleep 600\n",
            0755);
        tree_.File("monitor.js",
                   "function tell(kind, client) {\n"
                   "    print(\"korvex-monitor \" + kind + \" \" + Date.now() + \" \" +\n"
                   "          (client ? client.pid : 0));\n"
                   "}\n"
                   "workspace.clientAdded.connect(function (c) { tell(\"n\", c); });\n"
                   "workspace.clientActivated.connect(function (c) { tell(\"f\", c); });\n");
        XdgEnvironment environment = Base();
        if (!StartBus(environment)) {
            return false;
        }
        kwinLog_ = tree_.Path("kwin.log");
        environment.Set("KORVEX_KWIN_LOG", kwinLog_);
        if (Spawn({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$KORVEX_KWIN_LOG\"",
                   tree_.Path("kwin_wayland"), "--virtual", "--xwayland", "--socket",
                   "korvex-wayland", "--width", "1024", "--height", "768", "--exit-with-session",
                   tree_.Path("session")},
                  environment.Variables()) < 0) {
            return false;
        }
        std::string display;
        if (!PollUntil(kDeadline, [&] {
                display = ReadFirstLine(tree_.Path("run/display"));
                return !display.empty();
            })) {
            return false;
        }
        environment_ = environment.Set("WAYLAND_DISPLAY", "korvex-wayland")
                           .Set("DISPLAY", display)
                           .Variables();
        // The monitor script, loaded and run over the bus as a user's would be.
        std::string id;
        if (!PollUntil(kDeadline, [&] {
                const std::string out =
                    Run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                         "/Scripting", "org.kde.kwin.Scripting.loadScript",
                         "string:" + tree_.Path("monitor.js"), "string:korvex-monitor"});
                const std::size_t at = out.find("int32 ");
                id = at == std::string::npos ? "" : out.substr(at + 6);
                id.erase(id.find_last_not_of(" \n") + 1);
                return !id.empty() && id != "-1";
            })) {
            return false;
        }
        Run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/" + id,
             "org.kde.kwin.Script.run"});
        return true;
    }

    std::string Run(const std::vector<std::string>& argv) {
        ChildOptions options;
        options.environment = environment_;
        options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
        return korvextest::RunChild(argv, options).out;
    }

    std::vector<FocusEvent> Events() {
        if (GetParam().compositor != Compositor::kKWin) {
            const std::lock_guard<std::mutex> lock(mutex_);
            return events_;
        }
        std::vector<FocusEvent> events;
        std::ifstream in(kwinLog_);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t at = line.find("korvex-monitor ");
            if (at == std::string::npos) {
                continue;
            }
            std::istringstream words(line.substr(at + 15));
            FocusEvent event{};
            if (words >> event.kind >> event.milliseconds >> event.pid) {
                events.push_back(event);
            }
        }
        return events;
    }

    std::optional<long> FocusedPid() {
        const std::vector<FocusEvent> events = Events();
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->kind == 'f') {
                return it->pid;
            }
        }
        return std::nullopt;
    }

    bool FocusHelpersRun() {
        for (const pid_t pid : ChildPids()) {
            const std::string name = Comm(pid);
            if ((name == "KorvexFocus" || name.rfind("KorvexWayland", 0) == 0) &&
                korvextest::ProcessState(pid) != 'Z') {
                return true;
            }
        }
        return false;
    }

    FixtureTree tree_;
    std::vector<std::string> environment_;
    std::string kwinLog_;
    std::thread monitor_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<FocusEvent> events_;
};

TEST_P(WaylandFocus, KeepsOrGivesTheFocusAsAsked) {
    const WaylandCase& c = GetParam();
    for (const char* dir : {"home", "data/applications"}) {
        tree_.Folder(dir);
    }
    const char* program = c.client == Client::kWayland    ? "gtk3-widget-factory"
                          : c.client == Client::kXWayland ? "xterm"
                                                          : "sh -c \"xterm; true\"";
    tree_.File("data/applications/korvex-focus-app.desktop",
               korvextest::DesktopEntry().Name("App").Exec(program).Text());
    ASSERT_TRUE(c.compositor == Compositor::kKWin ? StartKWin() : StartSway())
        << "the compositor did not start";

    const std::string typed = tree_.Path("typed");
    const pid_t user = c.typing ? Spawn({"/usr/bin/foot", "/bin/sh", "-c",
                                         "stty raw -echo && exec cat > \"$0\"", typed},
                                        environment_)
                                : Spawn({"/usr/bin/gtk3-demo"}, environment_);
    ASSERT_GT(user, 0);
    ASSERT_TRUE(PollUntil(kDeadline, [&] { return FocusedPid() == user; }))
        << "the user's window never took the focus";
    pid_t typist = -1;
    if (c.typing) {
        ASSERT_TRUE(PollUntil(kDeadline, [&] { return FileSize(typed) == 0; }));
        typist = Spawn(
            {"/usr/bin/wtype", "-d", std::to_string(kKeyGapMilliseconds), std::string(kKeys, 'k')},
            environment_);
        ASSERT_TRUE(PollUntil(kDeadline, [&] { return FileSize(typed) > 0; }))
            << "no key reached the user's window";
    }

    ChildOptions options;
    for (const std::string& variable : environment_) {
        if (c.compositor != Compositor::kWlroots || variable.rfind("SWAYSOCK=", 0) != 0) {
            options.environment.push_back(variable);
        }
    }
    options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
    for (int launch = 0; launch < c.launches; ++launch) {
        const korvextest::ChildResult result =
            korvextest::RunChild({KORVEX_TOOL, "launchApp", "--specifier", "korvex-focus-app",
                                  "--focus", c.focus ? "true" : "false"},
                                 options);
        ASSERT_EQ(result.out, "true") << result.err;
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }

    long launched = 0;
    ASSERT_TRUE(PollUntil(kDeadline, [&] {
        int windows = 0;
        for (const FocusEvent& event : Events()) {
            if (event.kind == 'n' && event.pid != user && event.pid != 0) {
                launched = event.pid;
                ++windows;
            }
        }
        return windows >= c.launches;
    })) << "not every program's window appeared";
    ASSERT_TRUE(PollUntil(kDeadline, [&] { return !FocusHelpersRun(); }))
        << "the focus helper did not end";
    if (c.typing) {
        ASSERT_TRUE(PollUntil(kDeadline, [&] {
            const char state = korvextest::ProcessState(typist);
            return state == 'Z' || state == 0;
        })) << "wtype did not end";
        // The last keys on their way through the terminal.
        PollUntil(2s, [&] { return FileSize(typed) >= kKeys; });
    }
    // A late focus request of the program's, had nothing kept the focus.
    std::this_thread::sleep_for(500ms);

    const std::vector<FocusEvent> events = Events();
    double longest = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != 'f' || events[i].pid == user || events[i].pid == 0) {
            continue;
        }
        std::optional<double> until;
        for (std::size_t j = i + 1; j < events.size() && !until; ++j) {
            if (events[j].kind == 'f') {
                until = events[j].milliseconds;
            }
        }
        longest = std::max(longest, until ? *until - events[i].milliseconds : 1e9);
    }
    std::cout << c.name << ": focused at the end: "
              << (FocusedPid() == user       ? "the user's window"
                  : FocusedPid() == launched ? "the new window"
                                             : "another window");
    if (!c.focus) {
        std::cout << "; a launched window held the focus for at most " << longest << " ms";
        RecordProperty("longest_steal_ms", static_cast<int>(std::min(longest, 1e9)));
    }
    if (c.typing) {
        std::cout << "; " << FileSize(typed) << " of " << kKeys
                  << " keys reached the user's window";
        EXPECT_GE(FileSize(typed), kKeys - kKeysAtMostLost) << "keys went to the new window";
    }
    std::cout << "\n";
    if (c.focus) {
        EXPECT_EQ(FocusedPid(), launched) << "the new window is not focused";
    } else {
        // A window never given back the focus has no end to its steal.
        EXPECT_LT(longest, 1e9) << "a launched window kept the focus";
        EXPECT_EQ(FocusedPid(), user) << "the user's window lost the focus";
    }
}

std::vector<WaylandCase> Cases() {
    static std::vector<std::string> keep;
    std::vector<WaylandCase> cases;
    keep.reserve(22);
    for (const auto& [compositor, compositorName] :
         {std::pair{Compositor::kSway, "Sway"}, std::pair{Compositor::kWlroots, "Wlroots"},
          std::pair{Compositor::kKWin, "KWin"}}) {
        for (const auto& [client, clientName] :
             {std::pair{Client::kWayland, "Gtk"}, std::pair{Client::kXWayland, "Xterm"}}) {
            for (const bool focus : {false, true}) {
                keep.push_back(std::string(compositorName) + clientName +
                               (focus ? "True" : "False"));
                cases.push_back({keep.back().c_str(), compositor, client, focus, 1, false});
            }
        }
        keep.push_back(std::string(compositorName) + "XtermChildFalse");
        cases.push_back({keep.back().c_str(), compositor, Client::kXWaylandChild, false, 1, false});
        // Keys typed all along a launch (wtype needs wlroots' virtual keyboard).
        if (compositor != Compositor::kKWin) {
            for (const auto& [client, clientName] :
                 {std::pair{Client::kWayland, "Gtk"}, std::pair{Client::kXWayland, "Xterm"}}) {
                keep.push_back(std::string(compositorName) + clientName + "TypingFalse");
                cases.push_back({keep.back().c_str(), compositor, client, false, 1, true});
            }
        }
        // Ten background launches back to back: each helper remembers the
        // window focused at its start, which must still be the user's.
        keep.push_back(std::string(compositorName) + "TenXtermsFalse");
        cases.push_back({keep.back().c_str(), compositor, Client::kXWayland, false, 10, false});
    }
    return cases;
}

// A session whose sway socket, session bus and Wayland socket all take the
// connection and never answer: the program still runs once the helper's
// setup bound (1 s) has passed, not after a library's own timeouts (sd-bus
// waits 25 s for a reply, and far longer for a bus's greeting), and the
// helper ends.
TEST(WaylandFocusBounds, SilentCompositorAndBusHoldTheProgramOnlyForTheBound) {
    FixtureTree tree;
    tree.Folder("run", 0700);
    tree.Folder("data/applications");
    const korvextest::ListeningSocket sway(tree.Path("run/sway-ipc.sock"));
    const korvextest::ListeningSocket bus(tree.Path("run/bus"));
    const korvextest::ListeningSocket wayland(tree.Path("run/wayland-silent"));
    ASSERT_TRUE(sway.Listens() && bus.Listens() && wayland.Listens());
    tree.File("data/applications/korvex-focus-app.desktop",
              korvextest::DesktopEntry()
                  .Name("App")
                  .Exec("sh -c \"echo ran > " + tree.Path("ran") + "\"")
                  .Text());
    ChildOptions options;
    options.environment = XdgEnvironment()
                              .Home(tree.Path("home"))
                              .DataHome(tree.Path("data"))
                              .Path({"/usr/bin", "/bin"})
                              .Set("XDG_RUNTIME_DIR", tree.Path("run"))
                              .Set("SWAYSOCK", tree.Path("run/sway-ipc.sock"))
                              .Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tree.Path("run/bus"))
                              .Set("WAYLAND_DISPLAY", "wayland-silent")
                              .Variables();
    options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(korvextest::RunChild(
                  {KORVEX_TOOL, "launchApp", "--specifier", "korvex-focus-app", "--focus", "false"},
                  options)
                  .out,
              "true");
    // Ten times the bound: a machine's load does not reach that, a 25 s wait
    // does.
    EXPECT_TRUE(PollUntil(10s, [&] { return ReadFirstLine(tree.Path("ran")) == "ran"; }))
        << "the program was held past the bound";
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "the program ran after " << took.count() << " s\n";
    EXPECT_TRUE(korvextest::StopAllChildren(kDeadline));
}

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandFocus, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WaylandCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
