// The record that RecordLaunch.exe writes (programs/RecordLaunch.cpp): its
// fields, and waiting for it or for what follows a launch.
#ifndef KORVEX_TESTS_WINDOWS_LAUNCHRECORD_H
#define KORVEX_TESTS_WINDOWS_LAUNCHRECORD_H

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace korvextest {

// The record's NAME=VALUE lines.
std::map<std::string, std::string> ParseLaunchRecord(const std::string& text);

// Waits for `done` to hold; false when it still did not after a generous
// while (a new console's first start is slow on a loaded machine).
template <typename Condition>
bool Eventually(Condition done) {
    for (int i = 0; i < 1200; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}  // namespace korvextest

#endif  // KORVEX_TESTS_WINDOWS_LAUNCHRECORD_H
