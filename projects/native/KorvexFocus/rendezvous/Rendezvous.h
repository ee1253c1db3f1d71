// The one helper of a display: the first to claim the display's name keeps
// its X connection for every launch; a later helper hands its launch (the
// arguments and the program's hold) over to it and ends, so that however
// many launches are in progress the display has one helper and one X client.
// Uses POSIX sockets and the standard library.
#ifndef OXBEL_KORVEX_FOCUS_RENDEZVOUS_H
#define OXBEL_KORVEX_FOCUS_RENDEZVOUS_H

#include <optional>
#include <string>

namespace oxbel {
namespace korvex {
namespace focus {

// One launch as the library asked for it.
struct LaunchRequest {
    bool focus = true;
    long pid = 0;
    int hold = -1;  // the program's hold, owned by whoever holds the request
    std::string wmClass;
    std::string name;
};

// The name of the display's rendezvous, for this user: an abstract Unix
// socket, so nothing is left in the file system.  Empty for a display name
// that is not [HOST]:NUMBER[.SCREEN].
std::string RendezvousName(const char* display);

// Claims the name: a listening socket (non-blocking, close-on-exec), or -1
// when another process holds it.
int Claim(const std::string& name);

enum class HandOver { kTaken, kNoOwner, kNoAnswer, kForeign };

// Gives the launch to the name's owner: kTaken once it has taken it (the
// caller may then close its copy of the hold); kNoOwner when none runs, or
// it ended meanwhile (claim again); kNoAnswer when it did not answer within
// `milliseconds` (it may still take the hold: do not hand it to another);
// kForeign when the owner is another user's, who is given nothing.
HandOver Give(const std::string& name, const LaunchRequest& request, int milliseconds);

// A launch handed to the listener by a process of this user, acknowledged;
// nothing when none was pending or the peer was not one to trust.
std::optional<LaunchRequest> Take(int listener);

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_FOCUS_RENDEZVOUS_H
