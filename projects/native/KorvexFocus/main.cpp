// KorvexFocus: started by the control library for one launch on X11, beside
// the held program, to make the program's window take or leave the focus.
//   KorvexFocus FOCUS PID HOLD WMCLASS NAME
//     FOCUS    true or false
//     PID      the held program
//     HOLD     a descriptor of the program's hold (HeldLaunch): the program
//              runs once it is closed, and what is written to it first is an
//              entry of the program's environment
//     WMCLASS  the class of the program's windows; NAME its file name
//
// Before the program runs (within kAnnounceSeconds, or the program runs with
// the identifier the library gave it): remember the active window, take the
// server's time, announce a startup sequence whose time is 0 for false and
// the server's for true, and hand its identifier to the program.  Then watch
// the window manager's client list until a window of the launch is managed or
// becomes active: for false, when the focus moved away from the remembered
// window, ask for it again, and keep the launch's window below it; for true,
// ask for the launch's window until it is active.  That goes on for
// kSettle after the window was found (programs and window managers that
// focus a window late), at most until kWatch; then the sequence is removed.
// Everything is asked as a pager asks (source indication 2), which window
// managers honour whatever their focus-stealing policy.
//
// It ends by itself: alarm() kills it kAnnounceSeconds after its start if the
// server does not answer, and kWatch plus a margin after the announcement
// whatever happens.  Exit status 0, or 2 for wrong arguments.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "Processes.h"
#include "StartupSequence.h"
#include "WindowMatch.h"

namespace {

using namespace oxbel::korvex::focus;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned kAnnounceSeconds = 1;
constexpr auto kWatch = 15s;
constexpr auto kSettle = 1500ms;
constexpr unsigned kHardBoundSeconds = 20;
constexpr auto kPoll = 40ms;
// How long a request is given before it is made again.
constexpr auto kRetry = 400ms;

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

long Index(const std::vector<xcb_window_t>& windows, xcb_window_t window) {
    const auto at = std::find(windows.begin(), windows.end(), window);
    return at == windows.end() ? -1 : static_cast<long>(at - windows.begin());
}

class Watch {
  public:
    Watch(Desktop& desktop, bool focus, Launch launch, xcb_window_t remembered,
          std::vector<xcb_window_t> known)
        : desktop_(desktop),
          focus_(focus),
          launch_(std::move(launch)),
          remembered_(remembered),
          initialActive_(desktop.ActiveWindow()),
          known_(std::move(known)) {}

    void Run() {
        const Clock::time_point end = Clock::now() + kWatch;
        std::optional<Clock::time_point> settled;
        Clock::time_point lastRequest{};
        while (Clock::now() < end && (!settled || Clock::now() < *settled)) {
            const std::vector<xcb_window_t> clients = desktop_.Clients();
            const xcb_window_t active = desktop_.ActiveWindow();
            Find(clients, active);
            if (window_ != XCB_NONE) {
                if (!settled) {
                    settled = Clock::now() + kSettle;
                }
                if (Clock::now() - lastRequest >= kRetry && Correct(clients, active)) {
                    lastRequest = Clock::now();
                    settled = std::max(*settled, Clock::now() + kSettle);
                }
            }
            std::this_thread::sleep_for(kPoll);
        }
    }

  private:
    bool IsLaunch(xcb_window_t window) {
        return window != XCB_NONE && window != remembered_ &&
               IsLaunchWindow(desktop_.Facts(window), launch_);
    }

    // The launch's window: a newly managed one, else one that became active, or,
    // once the program ended without either (an application already running
    // that only asked for its window to be shown), the topmost of its class.
    void Find(const std::vector<xcb_window_t>& clients, xcb_window_t active) {
        for (const xcb_window_t window : clients) {
            if (Index(known_, window) < 0) {
                known_.push_back(window);
                if (IsLaunch(window)) {
                    window_ = window;
                }
            }
        }
        if (window_ == XCB_NONE && active != initialActive_ && IsLaunch(active)) {
            window_ = active;
        }
        if (window_ == XCB_NONE && focus_ && !searchedRunning_ && HasEnded(launch_.pid)) {
            searchedRunning_ = true;
            for (auto window = clients.rbegin(); window != clients.rend(); ++window) {
                if (IsLaunch(*window)) {
                    window_ = *window;
                    break;
                }
            }
        }
    }

    // Makes a request when the state is not yet the one asked for.
    bool Correct(const std::vector<xcb_window_t>& clients, xcb_window_t active) {
        if (focus_) {
            if (active == window_) {
                return false;
            }
            desktop_.Activate(window_, desktop_.ServerTime(), active);
            return true;
        }
        if (remembered_ == XCB_NONE || Index(clients, remembered_) < 0) {
            return false;
        }
        bool asked = false;
        if (active != remembered_ && (active == window_ || IsLaunch(active))) {
            desktop_.Activate(remembered_, desktop_.ServerTime(), active);
            asked = true;
        }
        if (Index(clients, window_) > Index(clients, remembered_)) {
            desktop_.StackBelow(window_, remembered_);
            asked = true;
        }
        return asked;
    }

    Desktop& desktop_;
    const bool focus_;
    const Launch launch_;
    const xcb_window_t remembered_;
    const xcb_window_t initialActive_;
    std::vector<xcb_window_t> known_;
    xcb_window_t window_ = XCB_NONE;
    bool searchedRunning_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    const bool focus = std::string(argv[1]) == "true";
    Launch launch;
    launch.pid = std::atol(argv[2]);
    const int hold = std::atoi(argv[3]);
    launch.wmClass = argv[4];
    const std::string name = argv[5];
    if (launch.pid <= 0 || hold <= 2) {
        return 2;
    }
    // Killed by SIGALRM, the default action, should the server not answer;
    // the program then runs as the library started it.
    signal(SIGPIPE, SIG_IGN);
    alarm(kAnnounceSeconds);
    std::unique_ptr<Desktop> desktop = Desktop::Connect();
    if (desktop == nullptr) {
        return 0;
    }
    const xcb_window_t remembered = focus ? XCB_NONE : desktop->ActiveWindow();
    const xcb_timestamp_t now = desktop->ServerTime();
    std::vector<xcb_window_t> known = desktop->Clients();
    StartupSequence sequence(desktop->Connection(), desktop->ScreenNumber(), name, launch.wmClass,
                             focus ? now : 0);
    launch.startupId = sequence.Id();
    WriteAll(hold, "DESKTOP_STARTUP_ID=" + launch.startupId);
    close(hold);
    alarm(kHardBoundSeconds);
    Watch(*desktop, focus, std::move(launch), remembered, std::move(known)).Run();
    return 0;
}
