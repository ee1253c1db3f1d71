// KorvexFocus: started by the control library for a launch on X11, beside
// the held program, to make the program's window take or leave the focus.
//   KorvexFocus FOCUS PID HOLD WMCLASS NAME
//     FOCUS    true or false
//     PID      the held program
//     HOLD     a descriptor of the program's hold (HeldLaunch): the program
//              runs once it is closed, and what is written to it first is an
//              entry of the program's environment
//     WMCLASS  the class of the program's windows; NAME its file name
//
// One helper serves a display: a helper that finds another serving DISPLAY
// (its rendezvous, Rendezvous.h) hands it the launch and ends without
// connecting to the server; else it claims the rendezvous and serves every
// launch handed to it until none is left (Session.h).  For each launch,
// before the program runs: announce a startup sequence whose time is 0 for
// false and the server's for true, and hand its identifier to the program.
// Then, for false, keep the user's window active (one notion of it for all
// launches: the active window unless a launch's) and above the launch's
// window, whose user time is set to 0 before it maps where that can be
// done; for true, ask for the launch's window until it is active.  A watch
// goes on for 1.5 s after the window was found, 0.3 s after the program
// ended without one, at most 15 s; then the sequence is removed.  Everything
// is asked as a pager asks (source indication 2), which window managers
// honour whatever their focus-stealing policy.
//
// Its bounds are the monotonic clock's (Watchdog.h), not a signal's: within
// kAnnounceBound of its start the program has its identifier or runs with
// the one the library gave it; within 20 s of its last launch the helper has
// ended.  Exit status 0, or 2 for wrong arguments.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "Desktop.h"
#include "Rendezvous.h"
#include "Session.h"
#include "Watchdog.h"

namespace {

using namespace oxbel::korvex::focus;
using namespace std::chrono_literals;

constexpr auto kAnnounceBound = 1s;

// A decimal number, or -1 for any other text.
long Number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' ? value : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    LaunchRequest request;
    request.focus = std::string(argv[1]) == "true";
    request.pid = Number(argv[2]);
    const long hold = Number(argv[3]);
    request.wmClass = argv[4];
    request.name = argv[5];
    if (request.pid <= 0 || hold <= 2 || hold > INT_MAX) {
        return 2;
    }
    request.hold = static_cast<int>(hold);
    (void)signal(SIGPIPE, SIG_IGN);
    // Never destroyed: its thread waits on it until the process ends.
    Watchdog& watchdog = *new Watchdog(Watchdog::Clock::now() + kAnnounceBound);
    const std::string name = RendezvousName(std::getenv("DISPLAY"));
    int listener = -1;
    // A serving helper that is ending closes its rendezvous first: claim it
    // then.  The watchdog bounds the tries.
    while (!name.empty()) {
        listener = Claim(name);
        if (listener >= 0) {
            break;
        }
        const HandOver given = Give(name, request, 1000);
        if (given == HandOver::kTaken || given == HandOver::kNoAnswer) {
            return 0;  // the owner has it, or the program runs as it was started
        }
        if (given == HandOver::kForeign) {
            break;  // another user's: serve this launch alone
        }
        std::this_thread::sleep_for(5ms);
    }
    std::unique_ptr<Desktop> desktop = Desktop::Connect();
    if (desktop == nullptr) {
        return 0;
    }
    Session session(*desktop, listener, watchdog);
    session.Add(request);
    session.Run();
    return 0;
}
