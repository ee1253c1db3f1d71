// A Unix socket listening at a path for a test, closed and removed with this
// object: what a program finds there is a socket, whoever answers it.
#ifndef KORVEX_TESTS_SUPPORT_LISTENINGSOCKET_H
#define KORVEX_TESTS_SUPPORT_LISTENINGSOCKET_H

#include <string>

namespace korvextest {

class ListeningSocket {
  public:
    explicit ListeningSocket(const std::string& path);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    bool Listens() const { return fd_ >= 0; }

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_LISTENINGSOCKET_H
