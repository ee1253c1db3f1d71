// A startup-notification sequence announced for a launch: "new:" when made,
// "remove:" when ended.  Uses libstartup-notification, xcb and the standard
// library.
#ifndef OXBEL_KORVEX_FOCUS_STARTUPSEQUENCE_H
#define OXBEL_KORVEX_FOCUS_STARTUPSEQUENCE_H

#include <xcb/xcb.h>

#include <string>

struct SnDisplay;
struct SnLauncherContext;

namespace oxbel {
namespace korvex {
namespace focus {

class StartupSequence {
  public:
    // Announces the launch of the program `name`, whose windows are of
    // wmClass, with the X time of the user's action that asked for it: 0
    // says that none did, and a window manager that honours it does not give
    // the program's window the focus.  The startup identifier carries the
    // same time, as "..._TIME<time>", where programs and window managers
    // read it.
    StartupSequence(xcb_connection_t* connection, int screen, const std::string& name,
                    const std::string& wmClass, xcb_timestamp_t time);
    StartupSequence(const StartupSequence&) = delete;
    StartupSequence& operator=(const StartupSequence&) = delete;
    // Ends the sequence ("remove:").
    ~StartupSequence();

    std::string Id() const;

  private:
    xcb_connection_t* connection_;
    SnDisplay* display_;
    SnLauncherContext* context_;
};

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_STARTUPSEQUENCE_H
