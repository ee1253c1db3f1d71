// Keeping the user's window focused on a wlroots compositor without sway's
// IPC, through its foreign-toplevel management protocol: once a toplevel that
// was not there at the launch becomes activated, the helper activates the
// user's toplevel again.  The protocol names no process, so the launch's
// windows are the new ones.  Uses libwayland-client, the code that
// wayland-scanner made of the protocol, and the standard library.
#ifndef OXBEL_KORVEX_WAYLANDFOCUS_FOREIGNTOPLEVELWATCH_H
#define OXBEL_KORVEX_WAYLANDFOCUS_FOREIGNTOPLEVELWATCH_H

#include <memory>
#include <vector>

#include "Deadline.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace oxbel {
namespace korvex {
namespace wayland_focus {

class ForeignToplevelWatch {
  public:
    // Connects to WAYLAND_DISPLAY and learns its toplevels and which is
    // activated, before the deadline; null when the compositor offers no
    // foreign-toplevel management (or no seat).
    static std::unique_ptr<ForeignToplevelWatch> Start(const Deadline& deadline);

    ForeignToplevelWatch(const ForeignToplevelWatch&) = delete;
    ForeignToplevelWatch& operator=(const ForeignToplevelWatch&) = delete;
    ~ForeignToplevelWatch();

    // Once the program runs: until the launch settled or the program ended
    // without a window.
    void Run(long launchPid);

    struct Toplevel {
        ForeignToplevelWatch* watch;
        zwlr_foreign_toplevel_handle_v1* handle;
        bool known;  // there before the launch
        bool pendingActivated = false;
        bool activated = false;
        bool closed = false;
    };

  private:
    explicit ForeignToplevelWatch(wl_display* display) : display_(display) {}
    // Dispatches what comes within the time given; false when the
    // connection failed.
    bool Dispatch(int milliseconds);
    bool Roundtrip(const Deadline& deadline);
    void Done(Toplevel& toplevel);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    Toplevel* user_ = nullptr;
    bool started_ = false;
    bool found_ = false;
    int corrections_ = 0;

    friend struct ForeignToplevelListeners;
};

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WAYLANDFOCUS_FOREIGNTOPLEVELWATCH_H
