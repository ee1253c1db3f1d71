// KorvexWaylandFocus: started by the control library for a background launch
// in a Wayland session, beside the held program, to keep the user's window
// focused while the program's window maps.
//   KorvexWaylandFocus FOCUS PID HOLD WMCLASS NAME
// with the X11 focus helper's arguments (FOCUS is false), to which it hands
// over where the compositor offers clients no way to keep the focus.
//
// Before the program runs (within kSetUpMilliseconds, or the program runs as
// the library started it):
//   - sway ($SWAYSOCK answers): remember the focused window and subscribe to
//     window events; every new or focused window of the launch has the
//     remembered window focused again at once;
//   - KWin (org.kde.KWin on the session bus): load a script that activates
//     the user's window again whenever one of the program's is added or
//     activated;
//   - a wlroots compositor (its foreign-toplevel management): learn the
//     toplevels and which is activated; once a new one is activated, activate
//     the remembered one again;
//   - else, with DISPLAY set, exec the X11 helper (XWayland's window manager
//     may honour what it asks); else nothing.
// These cover the compositor's XWayland windows too.  Then it watches until
// the launch settled (1.5 s after its window came), the program ended
// without a window, or 15 s passed, all on the monotonic clock.  Exit status
// 0, or 2 for wrong arguments.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "Deadline.h"
#include "ForeignToplevelWatch.h"
#include "KWinScript.h"
#include "SwayWatch.h"

namespace {

using namespace oxbel::korvex::wayland_focus;

constexpr int kSetUpMilliseconds = 1000;

long Number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' ? value : -1;
}

// The X11 helper beside this program, given the same arguments and the hold.
void HandOverToX11(char** argv) {
    const char* display = std::getenv("DISPLAY");
    char self[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
    if (display == nullptr || *display == '\0' || size <= 0) {
        return;
    }
    std::string helper(self, static_cast<std::size_t>(size));
    helper.erase(helper.rfind('/') + 1);
    helper += "KorvexFocus";
    argv[0] = helper.data();
    execv(helper.c_str(), argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    const long pid = Number(argv[2]);
    const long hold = Number(argv[3]);
    if (std::string(argv[1]) != "false" || pid <= 0 || hold <= 2 || hold > INT_MAX) {
        return 2;
    }
    (void)signal(SIGPIPE, SIG_IGN);
    const Deadline setUp{std::chrono::milliseconds(kSetUpMilliseconds)};
    const char* swaySocket = std::getenv("SWAYSOCK");
    if (swaySocket != nullptr && *swaySocket != '\0') {
        if (std::unique_ptr<SwayWatch> sway = SwayWatch::Start(swaySocket, setUp)) {
            close(static_cast<int>(hold));
            sway->Run(pid);
            return 0;
        }
    }
    if (std::unique_ptr<KWinScript> kwin = KWinScript::Start(pid, setUp)) {
        close(static_cast<int>(hold));
        kwin->Run();
        return 0;
    }
    if (std::unique_ptr<ForeignToplevelWatch> wlroots = ForeignToplevelWatch::Start(setUp)) {
        close(static_cast<int>(hold));
        wlroots->Run(pid);
        return 0;
    }
    HandOverToX11(argv);
    return 0;
}
