// A connection to sway's IPC socket ($SWAYSOCK), in its framing: "i3-ipc",
// the payload's length and the message type (native byte order), the JSON
// payload.  Uses POSIX calls and the standard library.
#ifndef OXBEL_KORVEX_WAYLANDFOCUS_SWAYIPC_H
#define OXBEL_KORVEX_WAYLANDFOCUS_SWAYIPC_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "Deadline.h"

namespace oxbel {
namespace korvex {
namespace wayland_focus {

class SwayIpc {
  public:
    static constexpr std::uint32_t kRunCommand = 0;
    static constexpr std::uint32_t kSubscribe = 2;
    static constexpr std::uint32_t kGetTree = 4;
    static constexpr std::uint32_t kEventBit = 0x80000000u;
    static constexpr std::uint32_t kWindowEvent = kEventBit | 3u;

    struct Message {
        std::uint32_t type;
        std::string payload;
    };

    // Connects to the socket at path; null when nothing listens there.
    static std::unique_ptr<SwayIpc> Connect(const std::string& path);

    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;
    ~SwayIpc();

    bool Send(std::uint32_t type, const std::string& payload, const Deadline& deadline);
    // The next message, reply or event; none when the deadline passed first
    // or the connection failed (Failed() tells which).
    std::optional<Message> Receive(const Deadline& deadline);
    // The reply to a request; events that came before it are set aside for
    // Receive.  Asked before any Send alone, whose replies it would take.
    std::optional<std::string> Ask(std::uint32_t type, const std::string& payload,
                                   const Deadline& deadline);
    bool Failed() const { return failed_; }

  private:
    explicit SwayIpc(int fd) : fd_(fd) {}
    bool Fill(std::size_t size, const Deadline& deadline);
    std::optional<Message> Read(const Deadline& deadline);

    int fd_;
    bool failed_ = false;
    std::string buffer_;
    std::deque<Message> pending_;  // events that came before a reply
};

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WAYLANDFOCUS_SWAYIPC_H
