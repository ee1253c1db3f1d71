// The focus of a launch in Wayland sessions: each case runs a compositor of
// its own (headless sway, or kwin_wayland on its virtual output, each with
// XWayland) with its own runtime folder, socket and session bus, the user's
// window (a GTK 3 program under Wayland, focused), and then launchApp of a
// GTK 3 program under Wayland or of an xterm through XWayland.  Every change
// of the keyboard focus is recorded as the compositor reports it (sway's
// window events; a KWin script's clientActivated), so that the test sees how
// long the new window held the focus on the way, not only the end state.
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
// The longest a background launch's window may hold the keyboard.
constexpr double kLongestStealMilliseconds = 50;
// sway refuses to run as root; its clients here are root's, which XWayland
// is told to let in.
constexpr const char* kSwayUser = "65534";

// kWlroots is sway for a program that does not see its IPC socket
// (SWAYSOCK unset): what any wlroots compositor offers.
enum class Compositor { kSway, kWlroots, kKWin };
enum class Client { kWayland, kXWayland };

struct WaylandCase {
    const char* name;
    Compositor compositor;
    Client client;
    bool focus;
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
    const char* program = c.client == Client::kXWayland ? "xterm" : "gtk3-widget-factory";
    tree_.File("data/applications/korvex-focus-app.desktop",
               korvextest::DesktopEntry().Name("App").Exec(program).Text());
    ASSERT_TRUE(c.compositor == Compositor::kKWin ? StartKWin() : StartSway())
        << "the compositor did not start";

    const pid_t user = Spawn({"/usr/bin/gtk3-demo"}, environment_);
    ASSERT_GT(user, 0);
    ASSERT_TRUE(PollUntil(kDeadline, [&] { return FocusedPid() == user; }))
        << "the user's window never took the focus";

    ChildOptions options;
    for (const std::string& variable : environment_) {
        if (c.compositor != Compositor::kWlroots || variable.rfind("SWAYSOCK=", 0) != 0) {
            options.environment.push_back(variable);
        }
    }
    options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
    const korvextest::ChildResult result =
        korvextest::RunChild({KORVEX_TOOL, "launchApp", "--specifier", "korvex-focus-app",
                              "--focus", c.focus ? "true" : "false"},
                             options);
    ASSERT_EQ(result.out, "true") << result.err;

    long launched = 0;
    ASSERT_TRUE(PollUntil(kDeadline, [&] {
        for (const FocusEvent& event : Events()) {
            if (event.kind == 'n' && event.pid != user && event.pid != 0) {
                launched = event.pid;
            }
        }
        return launched != 0;
    })) << "the program's window never appeared";
    ASSERT_TRUE(PollUntil(kDeadline, [&] { return !FocusHelpersRun(); }))
        << "the focus helper did not end";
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
        std::cout << "; the new window held the focus for at most " << longest << " ms";
    }
    std::cout << "\n";
    if (c.focus) {
        EXPECT_EQ(FocusedPid(), launched) << "the new window is not focused";
    } else {
        EXPECT_LE(longest, kLongestStealMilliseconds) << "the new window held the focus";
        EXPECT_EQ(FocusedPid(), user) << "the user's window lost the focus";
    }
}

std::vector<WaylandCase> Cases() {
    static std::vector<std::string> keep;
    std::vector<WaylandCase> cases;
    keep.reserve(12);
    for (const auto& [compositor, compositorName] :
         {std::pair{Compositor::kSway, "Sway"}, std::pair{Compositor::kWlroots, "Wlroots"},
          std::pair{Compositor::kKWin, "KWin"}}) {
        for (const auto& [client, clientName] :
             {std::pair{Client::kWayland, "Gtk"}, std::pair{Client::kXWayland, "Xterm"}}) {
            for (const bool focus : {false, true}) {
                keep.push_back(std::string(compositorName) + clientName +
                               (focus ? "True" : "False"));
                cases.push_back({keep.back().c_str(), compositor, client, focus});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandFocus, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WaylandCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
