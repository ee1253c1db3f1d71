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
// 1.5 s after the window was found (programs and window managers that
// focus a window late), at most 15 s; then the sequence is removed.
// Everything is asked as a pager asks (source indication 2), which window
// managers honour whatever their focus-stealing policy.
//
// It ends by itself: alarm() kills it kAnnounceSeconds after its start if the
// server does not answer, and kHardBoundSeconds after the announcement
// whatever happens (the watch itself stops sooner).  Exit status 0, or 2 for
// wrong arguments.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "StartupSequence.h"
#include "Watch.h"
#include "WindowMatch.h"

namespace {

using namespace oxbel::korvex::focus;

constexpr unsigned kAnnounceSeconds = 1;
constexpr unsigned kHardBoundSeconds = 20;

// A decimal number, or -1 for any other text.
long Number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' ? value : -1;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    const bool focus = std::string(argv[1]) == "true";
    Launch launch;
    launch.pid = Number(argv[2]);
    const long hold = Number(argv[3]);
    launch.wmClass = argv[4];
    const std::string name = argv[5];
    if (launch.pid <= 0 || hold <= 2 || hold > INT_MAX) {
        return 2;
    }
    // Killed by SIGALRM, the default action, should the server not answer;
    // the program then runs as the library started it.
    (void)signal(SIGPIPE, SIG_IGN);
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
    WriteAll(static_cast<int>(hold), "DESKTOP_STARTUP_ID=" + launch.startupId);
    close(static_cast<int>(hold));
    alarm(kHardBoundSeconds);
    Watch(*desktop, focus, std::move(launch), remembered, std::move(known)).Run();
    return 0;
}
