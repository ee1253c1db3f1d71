/*
 * Binds and listens on a Unix stream socket in the constructor; whether fd_ is valid then tells
 * Listens() and the destructor if that worked.
 */
#include "ListeningSocket.h"

#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvextest {

ListeningSocket::ListeningSocket(const std::string& path) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path's terminating NUL must fit too.
    if (path.size() >= sizeof address.sun_path) {
        return;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                     listen(fd_, 1) != 0)) {
        close(fd_);
        fd_ = -1;
    }
}

ListeningSocket::~ListeningSocket() {
    // After a failed bind, whatever already stood at the path is left there.
    if (fd_ >= 0) {
        close(fd_);
        unlink(path_.c_str());
    }
}

}  // namespace korvextest
