// Keeping the user's window active on KWin while a background launch maps:
// a KWin script, loaded over the session bus, that activates the user's
// window again whenever a window of the program is added or activated, in
// the same turn of KWin's event loop (a descendant's once this helper, asked
// over the bus, has said it is one).  It tells this helper over the bus when
// it runs and when the launch's window came.  Uses sd-bus (libsystemd)
// and the standard library.
#ifndef OXBEL_KORVEX_WAYLANDFOCUS_KWINSCRIPT_H
#define OXBEL_KORVEX_WAYLANDFOCUS_KWINSCRIPT_H

#include <memory>
#include <string>

#include "Deadline.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace oxbel {
namespace korvex {
namespace wayland_focus {

// The script's text, for the launch's pid and the helper's unique bus name.
// Pure.
std::string KeepFocusScript(long launchPid, const std::string& helperBusName);

class KWinScript {
  public:
    // Loads and runs the script on the session bus's KWin, and waits until it
    // runs, before the deadline; null when no KWin answers so.
    static std::unique_ptr<KWinScript> Start(long launchPid, const Deadline& deadline);

    KWinScript(const KWinScript&) = delete;
    KWinScript& operator=(const KWinScript&) = delete;
    // Unloads the script and removes its file.
    ~KWinScript();

    // Once the program runs: until the launch settled (the script tells each
    // window it found and each correction) or the program ended without a
    // window.
    void Run();

  private:
    KWinScript(sd_bus* bus, long launchPid);
    bool Load(const Deadline& deadline);
    // The reply to a call (referenced; null for an error or none before the
    // deadline), all that comes meanwhile processed: no call waits on sd-bus's
    // own timeouts, which a bus that never answers would run to.
    sd_bus_message* Call(sd_bus_message* call, const Deadline& deadline);
    void Wait(int milliseconds);

    sd_bus* bus_;
    sd_bus_slot* slot_ = nullptr;
    long launchPid_;
    std::string folder_;
    std::string file_;
    std::string name_;
    bool loaded_ = false;
    bool ready_ = false;
    bool found_ = false;
    int corrections_ = 0;
};

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WAYLANDFOCUS_KWINSCRIPT_H
