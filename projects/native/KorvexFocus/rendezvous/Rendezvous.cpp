// Sequenced-packet Unix sockets in the abstract namespace: one message per
// launch, "FOCUS\0PID\0WMCLASS\0NAME", with the hold as SCM_RIGHTS, answered
// by one byte once taken.  Both sides check the peer's user (SO_PEERCRED):
// what is written to a hold becomes part of the program's environment, so a
// hold goes to no one else.  Uses POSIX sockets and the standard library.
#include "Rendezvous.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace oxbel {
namespace korvex {
namespace focus {
namespace {

constexpr std::size_t kMessageSize = 2048;
// A peer that connected writes at once; a silent one is not waited for long.
constexpr int kPeerMilliseconds = 500;

socklen_t Address(const std::string& name, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace.
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool PeerIsThisUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

bool Readable(int fd, int milliseconds) {
    pollfd ready{fd, POLLIN, 0};
    int n;
    do {
        n = poll(&ready, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

}  // namespace

std::string RendezvousName(const char* display) {
    // [HOST]:NUMBER[.SCREEN], as xcb reads it, without loading xcb: the
    // library asks too.
    const std::string text = display != nullptr ? display : "";
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return std::string();
    }
    const std::string host = text.substr(0, colon);
    std::string number = text.substr(colon + 1);
    std::string screen = "0";
    const std::size_t dot = number.find('.');
    if (dot != std::string::npos) {
        screen = number.substr(dot + 1);
        number.erase(dot);
    }
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.size() <= 9 &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(number) || !digits(screen) || host.size() > 64) {
        return std::string();
    }
    return "KorvexFocus/" + std::to_string(getuid()) + "/" + host + ":" +
           std::to_string(std::stol(number)) + "." + std::to_string(std::stol(screen));
}

int Claim(const std::string& name) {
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        return -1;
    }
    sockaddr_un address{};
    const socklen_t length = Address(name, address);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

HandOver Give(const std::string& name, const LaunchRequest& request, int milliseconds) {
    const int peer = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (peer < 0) {
        return HandOver::kNoOwner;
    }
    sockaddr_un address{};
    const socklen_t length = Address(name, address);
    if (connect(peer, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(peer);
        return HandOver::kNoOwner;
    }
    if (!PeerIsThisUser(peer)) {
        close(peer);
        return HandOver::kForeign;
    }
    std::string text = std::string(request.focus ? "true" : "false") + '\0' +
                       std::to_string(request.pid) + '\0' + request.wmClass + '\0' + request.name;
    text.resize(std::min(text.size(), kMessageSize));
    iovec part{text.data(), text.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &request.hold, sizeof(int));
    char answer = 0;
    ssize_t got = -1;
    if (sendmsg(peer, &message, MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        close(peer);
        return HandOver::kNoOwner;
    }
    // The owner answers once the launch is its own, or resets the connection
    // when it closes its listener first.
    if (!Readable(peer, milliseconds)) {
        close(peer);
        return HandOver::kNoAnswer;
    }
    do {
        got = recv(peer, &answer, 1, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    close(peer);
    return got == 1 ? HandOver::kTaken : HandOver::kNoOwner;
}

std::optional<LaunchRequest> Take(int listener) {
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
        return std::nullopt;
    }
    std::vector<char> text(kMessageSize + 1);
    iovec part{text.data(), kMessageSize};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    if (PeerIsThisUser(peer) && Readable(peer, kPeerMilliseconds)) {
        do {
            got = recvmsg(peer, &message, MSG_CMSG_CLOEXEC);
        } while (got < 0 && errno == EINTR);
    }
    LaunchRequest request;
    const cmsghdr* rights = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (rights != nullptr && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS &&
        rights->cmsg_len == CMSG_LEN(sizeof(int))) {
        std::memcpy(&request.hold, CMSG_DATA(rights), sizeof(int));
    }
    // The fields, NUL-separated.
    std::vector<std::string> fields;
    if (got > 0) {
        const char* at = text.data();
        const char* end = text.data() + got;
        while (at <= end && fields.size() < 4) {
            const char* stop = std::find(at, end, '\0');
            fields.emplace_back(at, stop);
            at = stop + 1;
        }
    }
    char* pidEnd = nullptr;
    const long pid = fields.size() == 4 ? std::strtol(fields[1].c_str(), &pidEnd, 10) : 0;
    if (request.hold < 0 || fields.size() != 4 || pid <= 0 || pidEnd == nullptr ||
        *pidEnd != '\0') {
        if (request.hold >= 0) {
            close(request.hold);
        }
        close(peer);
        return std::nullopt;
    }
    request.focus = fields[0] == "true";
    request.pid = pid;
    request.wmClass = fields[2];
    request.name = fields[3];
    const char taken = 1;
    (void)send(peer, &taken, 1, MSG_NOSIGNAL);
    close(peer);
    return request;
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
