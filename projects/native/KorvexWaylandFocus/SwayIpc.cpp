// sway's IPC framing over a Unix socket.  Uses POSIX calls and the standard
// library.
#include "SwayIpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oxbel {
namespace korvex {
namespace wayland_focus {

namespace {

// Exchanges framed messages with sway over a non-blocking Unix socket. Ask sends a request and
// reads until its reply comes, putting events that arrive in between into pending_, from which
// Receive serves first. Send and Fill wait in poll until the deadline; received bytes gather in
// buffer_, so a read that ran out of time can go on later. A broken connection or stream sets
// failed_, which is never cleared here.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 bytes of magic, 4 of length and 4 of type make 14; both numbers are in the machine's own byte
// order.
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
// sway's trees are tens of KiB; a larger reply is no sway's.
constexpr std::uint32_t kMaxPayload = 64u << 20;

}  // namespace

std::unique_ptr<SwayIpc> SwayIpc::Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal size is refused too, because the terminating zero must also fit.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return nullptr;
    }
    // A Unix socket's connect does not block for a listening peer.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<SwayIpc>(new SwayIpc(fd));
}

SwayIpc::~SwayIpc() {
    close(fd_);
}

bool SwayIpc::Send(std::uint32_t type, const std::string& payload, const Deadline& deadline) {
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    std::size_t done = 0;
    while (!failed_ && done < message.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. A partial send goes on from done.
        const ssize_t n = send(fd_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && errno == EAGAIN) {
            pollfd waiting{fd_, POLLOUT, 0};
            if (poll(&waiting, 1, deadline.MillisecondsLeft()) <= 0) {
                return false;
            }
        } else {
            failed_ = true;
        }
    }
    return !failed_;
}

// May read past size into the next message; the surplus stays in buffer_ for the next Read.
bool SwayIpc::Fill(std::size_t size, const Deadline& deadline) {
    char chunk[65536];
    while (!failed_ && buffer_.size() < size) {
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && errno == EAGAIN) {
            pollfd waiting{fd_, POLLIN, 0};
            const int ready = poll(&waiting, 1, deadline.MillisecondsLeft());
            // Running out of time does not set failed_, and an interrupted poll is retried with
            // the time that is left.
            if (ready == 0 || (ready < 0 && errno != EINTR)) {
                return false;
            }
        } else {
            failed_ = true;
        }
    }
    return buffer_.size() >= size;
}

std::optional<SwayIpc::Message> SwayIpc::Receive(const Deadline& deadline) {
    if (!pending_.empty()) {
        Message message = std::move(pending_.front());
        pending_.pop_front();
        return message;
    }
    return Read(deadline);
}

std::optional<SwayIpc::Message> SwayIpc::Read(const Deadline& deadline) {
    if (!Fill(kHeaderSize, deadline)) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::memcpy(&length, buffer_.data() + sizeof kMagic, 4);
    std::memcpy(&type, buffer_.data() + sizeof kMagic + 4, 4);
    // With a wrong magic the start of the next message is unknown, so the connection is given up.
    // The length is checked before Fill would gather that much.
    if (std::memcmp(buffer_.data(), kMagic, sizeof kMagic) != 0 || length > kMaxPayload) {
        failed_ = true;
        return std::nullopt;
    }
    if (!Fill(kHeaderSize + length, deadline)) {
        return std::nullopt;
    }
    Message message{type, buffer_.substr(kHeaderSize, length)};
    // Removed only once the message is complete: a length of 100 takes 114 bytes off the front and
    // leaves what follows.
    buffer_.erase(0, kHeaderSize + length);
    return message;
}

std::optional<std::string> SwayIpc::Ask(std::uint32_t type, const std::string& payload,
                                        const Deadline& deadline) {
    if (!Send(type, payload, deadline)) {
        return std::nullopt;
    }
    // Replies come in the order of the requests; events may come between.
    while (std::optional<Message> message = Read(deadline)) {
        if ((message->type & kEventBit) == 0) {
            // A reply of another type, such as a late one to an earlier request that ran out of
            // time, is dropped.
            if (message->type == type) {
                return std::move(message->payload);
            }
            continue;
        }
        // Reading through Receive instead would hand back these queued events again and again.
        pending_.push_back(std::move(*message));
    }
    return std::nullopt;
}

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel
