// A private session bus for a test: Debian's dbus-daemon with a configuration
// of the test's own (anyone may own any name and send anything), listening on
// a socket at a given path, run as this process's child and killed and reaped
// with this object.
#ifndef KORVEX_TESTS_SUPPORT_PRIVATEBUS_H
#define KORVEX_TESTS_SUPPORT_PRIVATEBUS_H

#include <sys/types.h>

#include <string>

namespace korvextest {

class PrivateBus {
  public:
    // The configuration is written beside the socket.
    explicit PrivateBus(const std::string& socketPath);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address the daemon printed once it listened; empty when it did not
    // start within the deadline.
    const std::string& Address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_PRIVATEBUS_H
