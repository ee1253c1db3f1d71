// Where a launch finds the session bus, from the environment's text.
#include "linux/SessionScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oxbel::korvex::linux_backend::IsLocalSocketAddress;
using oxbel::korvex::linux_backend::SessionBusAddress;

// The user's sockets, one of them where a relative XDG_RUNTIME_DIR would lead.
bool OwnSocket(const std::string& path) {
    // The relative path is listed so that the case XDG_RUNTIME_DIR=run/user/1000 can give "" only
    // because relative folders are refused, not because the socket is absent. The folder with a
    // blank and "%" is listed unescaped: the lookup has to ask about the real path and escape it
    // only in the address.
    return path == "/run/user/1000/bus" || path == "/tmp/a b%/bus" || path == "run/user/1000/bus";
}

// The socket check is passed in, so no case depends on the sockets of the machine running the
// test. An empty variable counts as unset, and a name has to match right up to its "=". In the
// escaped case the blank (0x20) becomes %20 and "%" (0x25) becomes %25.
TEST(SessionBusAddress, TakesTheVariableElseTheRuntimeFoldersSocket) {
    const struct {
        std::vector<std::string> environment;
        // Empty where no bus is to be found.
        std::string address;
    } cases[] = {
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/x", "XDG_RUNTIME_DIR=/run/user/1000"},
         "unix:path=/x"},
        {{"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=/run/user/1000"},
         "unix:path=/run/user/1000/bus"},
        // Another variable whose name begins with this one's.
        {{"DBUS_SESSION_BUS_ADDRESSX=unix:path=/x", "XDG_RUNTIME_DIR=/run/user/1000"},
         "unix:path=/run/user/1000/bus"},
        {{"XDG_RUNTIME_DIRX=/run/user/1000"}, ""},
        {{"XDG_RUNTIME_DIR=/run/user/1000"}, "unix:path=/run/user/1000/bus"},
        {{"XDG_RUNTIME_DIR=/tmp/a b%"}, "unix:path=/tmp/a%20b%25/bus"},
        {{"XDG_RUNTIME_DIR=/run/user/1001"}, ""},  // no socket of the user's there
        {{"XDG_RUNTIME_DIR=run/user/1000"}, ""},
        {{"XDG_RUNTIME_DIR="}, ""},
        {{"DISPLAY=:0", "HOME=/home/u"}, ""},
        {{}, ""},
        // An address that is no local socket is no bus: the runtime folder's
        // is not tried in its place.
        {{"DBUS_SESSION_BUS_ADDRESS=tcp:host=localhost,port=1", "XDG_RUNTIME_DIR=/run/user/1000"},
         ""},
    };
    for (const auto& c : cases) {
        // The message names the case by its first variable; the guard is needed because front() on
        // the empty environment would be undefined.
        EXPECT_EQ(SessionBusAddress(c.environment, OwnSocket), c.address)
            << (c.environment.empty() ? "" : c.environment.front());
    }
}

// Each entry of a ";" list has to be a unix address with exactly one non-empty path or abstract
// key. A single guid may stand before or after it. A trailing ";" is accepted, but ";" alone holds
// no address and is refused.
TEST(IsLocalSocketAddress, OnlyUnixPathsAndAbstractNames) {
    for (const char* address : {
             "unix:path=/run/user/1000/bus",
             "unix:abstract=/tmp/dbus-x",
             "unix:path=/tmp/a%20b,guid=0123456789abcdef0123456789abcdef",
             "unix:guid=0123,abstract=x",
             "unix:path=/a;unix:abstract=b",
             "unix:path=/a;",
         }) {
        EXPECT_TRUE(IsLocalSocketAddress(address)) << address;
    }
    // One foreign entry spoils a list in either position, since a D-Bus client may try the entries
    // in turn. Transport names are case-sensitive, and a repeated or unknown key refuses the
    // address.
    for (const char* address : {
             "",
             ";",
             "unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=touch%20/tmp/x",
             "tcp:host=example.invalid,port=1",
             "nonce-tcp:host=localhost,port=1,noncefile=/tmp/n",
             "unix:tmpdir=/tmp",
             "unix:dir=/tmp",
             "unix:runtime=yes",
             "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET",
             "autolaunch:",
             "autolaunch:scope=*user",
             "x-machine-id:",
             "systemd:",
             "kernel:path=/sys/fs/kdbus/0-system/bus",
             "unix:",
             "unix:path=",
             "unix:path",
             "unix:path=/a,abstract=b",
             "unix:path=/a,path=/b",
             "unix:path=/a,guid=1,guid=2",
             "unix:path=/a,listen=yes",
             "UNIX:path=/a",
             "unix:path=/a;tcp:host=localhost,port=1",
             "tcp:host=localhost,port=1;unix:path=/a",
         }) {
        EXPECT_FALSE(IsLocalSocketAddress(address)) << address;
    }
}

}  // namespace
