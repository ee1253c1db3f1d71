// Session bus addresses that run a program, reach across the network or make
// a socket: the tool launches as without a bus, does none of it, and ends
// with status 0 and nothing on standard error.
//
// This process is a subreaper: launched programs become its children.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "Processes.h"
#include "RecorderRecord.h"
#include "TestFiles.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::Exists;
using korvextest::FixtureTree;
using namespace std::chrono_literals;

constexpr auto kDeadline = 20s;

// A TCP socket listening on the loopback address, which no one should reach.
class Listener {
  public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return port_; }
    // Whether a connection is waiting to be accepted.
    bool Reached() const {
        pollfd ready{fd_, POLLIN, 0};
        return poll(&ready, 1, 0) > 0;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

bool Empty(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    int names = 0;
    while (dir != nullptr && readdir(dir) != nullptr) {
        ++names;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return names == 2;
}

struct AddressCase {
    const char* name;
    const char* address;  // @ROOT@ is the fixture's folder, @PORT@ the listener's port
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileBusTest : public ::testing::TestWithParam<AddressCase> {
  protected:
    void TearDown() override {
        EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)) << "a program could not be reaped";
    }

    FixtureTree tree_{"/tmp/korvex-hostile-bus-"};
};

TEST_P(HostileBusTest, LaunchesAsWithoutABus) {
    const Listener listener;
    ASSERT_GT(listener.Port(), 0);
    const std::string root = tree_.Root();
    tree_.Folder("rec");
    tree_.Folder("tmpdir");
    tree_.Copy(KORVEX_RECORDER, "bin/korvex-rec");
    // What the address would run: a shell, or X11 auto-launching's dbus-launch.
    // Either would leave "ran"; the shell ignores SIGTERM, as a program that
    // would outlive the launch's bound may.
    tree_.File("bin/dbus-launch", "#!/bin/sh\ntouch " + root + "/ran\n", 0755);
    tree_.File("data/applications/app.desktop",
               korvextest::DesktopEntry().Name("App").Exec("korvex-rec").Text());
    std::string address = GetParam().address;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"@ROOT@", root},
                                   {"@PORT@", std::to_string(listener.Port())}}) {
        for (std::size_t at; (at = address.find(from)) != std::string::npos;) {
            address.replace(at, from.size(), to);
        }
    }

    korvextest::ChildOptions options;
    options.environment = korvextest::XdgEnvironment()
                              .Home(root)
                              .DataHome(root + "/data")
                              .DataDirs({root + "/sys"})
                              .Path({root + "/bin", "/usr/bin", "/bin"})
                              .Set("KORVEX_RECORD_DIR", root + "/rec")
                              .Set("DBUS_SESSION_BUS_ADDRESS", address)
                              .Set("DISPLAY", ":97")
                              .Variables();
    options.deadline = kDeadline;
    const korvextest::ChildResult result =
        korvextest::RunChild({KORVEX_TOOL, "launchApp", "--specifier", "app"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "true");

    std::vector<std::string> records;
    EXPECT_TRUE(korvextest::PollUntil(kDeadline, [&] {
        return !(records = korvextest::RecordFiles(root + "/rec")).empty();
    })) << "no program started";
    EXPECT_FALSE(Exists(root + "/ran")) << "the address ran a program";
    EXPECT_FALSE(listener.Reached()) << "the address was connected to";
    EXPECT_TRUE(Empty(root + "/tmpdir")) << "a socket was made";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileBusTest,
    ::testing::Values(
        AddressCase{"UnixExec",
                    "unixexec:path=/bin/sh,argv0=sh,argv1=-c,"
                    "argv2=trap%20%27%27%20TERM%3btouch%20@ROOT@/ran%3bsleep%2030"},
        AddressCase{"Tcp", "tcp:host=127.0.0.1,port=@PORT@"},
        AddressCase{"NonceTcp", "nonce-tcp:host=127.0.0.1,port=@PORT@,noncefile=@ROOT@/nonce"},
        // A socket first, then the network: sd-bus tries each in turn.
        AddressCase{"SocketThenTcp", "unix:path=@ROOT@/none;tcp:host=127.0.0.1,port=@PORT@"},
        AddressCase{"UnixTmpdir", "unix:tmpdir=@ROOT@/tmpdir"},
        AddressCase{"Autolaunch", "autolaunch:"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

}  // namespace
