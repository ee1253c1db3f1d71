// Keeping the user's window focused on sway while a background launch maps,
// over its IPC: sway tells every new and newly focused window at once, and
// the user's window is focused again in the same round.  Uses SwayIpc,
// SwayTree and the standard library.
#ifndef OXBEL_KORVEX_WAYLANDFOCUS_SWAYWATCH_H
#define OXBEL_KORVEX_WAYLANDFOCUS_SWAYWATCH_H

#include <memory>
#include <optional>
#include <string>

#include "SwayIpc.h"

namespace oxbel {
namespace korvex {
namespace wayland_focus {

class SwayWatch {
  public:
    // Connects to the socket, remembers the focused window and subscribes to
    // window events, before the deadline; null when sway does not answer.
    static std::unique_ptr<SwayWatch> Start(const std::string& socket, const Deadline& deadline);

    // Once the program runs: whenever a window of the launch is new or
    // focused, focuses the remembered window again, until the launch settled
    // or the program ended without a window.
    void Run(long launchPid);

  private:
    SwayWatch(std::unique_ptr<SwayIpc> ipc, std::optional<long long> remembered)
        : ipc_(std::move(ipc)), remembered_(remembered) {}

    std::unique_ptr<SwayIpc> ipc_;
    std::optional<long long> remembered_;
};

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WAYLANDFOCUS_SWAYWATCH_H
