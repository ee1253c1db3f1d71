// Where a launch finds the session bus, from the environment's text.
#include "linux/SessionScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oxbel::korvex::linux_backend::SessionBusAddress;

// Stands in for the check for a socket. It knows the path with its plain space and "%", so the
// check must come before the address is escaped.
bool SocketInRun(const std::string& path) {
    return path == "/run/user/1000/bus" || path == "/tmp/a b%/bus";
}

// A variable that is set but empty counts as unset. The runtime folder must be absolute and hold
// the socket; its path is then escaped for the address, a space as %20 and "%" as %25.
TEST(SessionBusAddress, TakesTheVariableElseTheRuntimeFoldersSocket) {
    const struct {
        std::vector<std::string> environment;
        std::string address;
    } cases[] = {
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/x", "XDG_RUNTIME_DIR=/run/user/1000"},
         "unix:path=/x"},
        {{"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=/run/user/1000"},
         "unix:path=/run/user/1000/bus"},
        {{"XDG_RUNTIME_DIR=/run/user/1000"}, "unix:path=/run/user/1000/bus"},
        {{"XDG_RUNTIME_DIR=/tmp/a b%"}, "unix:path=/tmp/a%20b%25/bus"},
        {{"XDG_RUNTIME_DIR=/run/user/1001"}, ""},  // no socket there
        {{"XDG_RUNTIME_DIR=run/user/1000"}, ""},
        {{"XDG_RUNTIME_DIR="}, ""},
        {{"DISPLAY=:0", "HOME=/home/u"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionBusAddress(c.environment, SocketInRun), c.address)
            << (c.environment.empty() ? "" : c.environment.front());
    }
}

}  // namespace
