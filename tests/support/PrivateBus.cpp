/*
 * Runs dbus-daemon as a child and learns its address from the line it prints to a pipe. The
 * constructor blocks until that line, the end of output or the deadline; it reports failure
 * through an empty address_, and the destructor stops whatever child was started.
 */
#include "PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "Processes.h"
#include "TestFiles.h"

namespace korvextest {
namespace {

constexpr std::chrono::seconds kDeadline{10};

std::string Configuration(const std::string& socketPath) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socketPath +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateBus::PrivateBus(const std::string& socketPath) {
    const std::string config = socketPath + ".conf";
    WriteFile(config, Configuration(socketPath));
    int out[2];
    // pid_ is still -1 on this return, so the destructor has nothing to stop.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    const std::string configOption = "--config-file=" + config;
    pid_ = fork();
    if (pid_ == 0) {
        // The copy on standard output lacks close-on-exec, so it survives execl while both
        // original pipe ends close.
        dup2(out[1], STDOUT_FILENO);
        execl("/usr/bin/dbus-daemon", "dbus-daemon", "--nofork", "--print-address",
              configOption.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this end left open, a daemon that exits early would give no end of file, and the loop
    // would wait out the deadline.
    close(out[1]);
    std::string printed;
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (pid_ > 0 && printed.find('\n') == std::string::npos) {
        // Recomputed each round, so output arriving in pieces shares one ten-second limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        char buffer[256];
        ssize_t got = 0;
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
            (got = read(out[0], buffer, sizeof buffer)) <= 0) {
            break;
        }
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    // A partial line is dropped: only text ended by a newline becomes the address.
    if (printed.find('\n') != std::string::npos) {
        address_ = printed.substr(0, printed.find('\n'));
    }
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) {
        StopAndReap(pid_, kDeadline);
    }
}

}  // namespace korvextest
