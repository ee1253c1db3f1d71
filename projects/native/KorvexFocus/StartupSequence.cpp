// The sequence through libstartup-notification's launcher side.  Uses
// libstartup-notification, xcb and the standard library.
#include "StartupSequence.h"

// The libstartup-notification headers stop the build with an error unless this is defined before
// they are included.
#define SN_API_NOT_YET_FROZEN 1
#include <libsn/sn.h>

namespace oxbel {
namespace korvex {
namespace focus {

// The initialisers run in the order the members are declared, so display_ exists before context_
// is made from it.
StartupSequence::StartupSequence(xcb_connection_t* connection, int screen, const std::string& name,
                                 const std::string& wmClass, xcb_timestamp_t time)
    : connection_(connection),
      display_(sn_xcb_display_new(connection, nullptr, nullptr)),
      context_(sn_launcher_context_new(display_, screen)) {
    sn_launcher_context_set_name(context_, name.c_str());
    sn_launcher_context_set_binary_name(context_, name.c_str());
    sn_launcher_context_set_wmclass(context_, wmClass.c_str());
    // This sends the "new:" message with the properties set above, so those must come first.
    sn_launcher_context_initiate(context_, "KorvexControl", name.c_str(), time);
    xcb_flush(connection_);
}

StartupSequence::~StartupSequence() {
    // The sequence must be completed while its context and display are still held.
    sn_launcher_context_complete(context_);
    sn_launcher_context_unref(context_);
    sn_display_unref(display_);
    // Without a flush the "remove:" message could stay in xcb's output buffer.
    xcb_flush(connection_);
}

std::string StartupSequence::Id() const {
    const char* id = sn_launcher_context_get_startup_id(context_);
    return id != nullptr ? id : "";
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
