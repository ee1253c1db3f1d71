// What a program started by a test got, as the recorder
// (tests/linux/launch/Recorder.cpp) writes it to $KORVEX_RECORD_DIR/PID.rec:
// one field a line, `name LENGTH:BYTES`.
#ifndef KORVEX_TESTS_SUPPORT_RECORDERRECORD_H
#define KORVEX_TESTS_SUPPORT_RECORDERRECORD_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace korvextest {

struct RecorderRecord {
    pid_t pid = 0;
    std::string exe;
    std::string cwd;
    bool sessionLeader = false;
    std::vector<std::string> args;  // argv[0] first
    std::vector<std::string> fds;   // "N=TARGET"
    std::optional<std::string> startupId;
    std::optional<std::string> activationToken;
    std::string cgroup;  // /proc/self/cgroup as it started
};

// Nothing for text that is not a whole record.
std::optional<RecorderRecord> ParseRecorderRecord(const std::string& text);

// The records in `folder`, by path in byte order.  The recorder renames each
// into place once written, so every one listed is whole.
std::vector<std::string> RecordFiles(const std::string& folder);

std::optional<RecorderRecord> ReadRecorderRecord(const std::string& file);

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_RECORDERRECORD_H
