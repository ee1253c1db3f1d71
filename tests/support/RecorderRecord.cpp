/*
 * Turns length-prefixed text into a RecorderRecord, or into nothing when a field is malformed. A
 * cursor moves from field to field, and the stated length decides where a value ends, so values
 * may themselves hold line breaks, blanks and colons. Fields with an unknown name are checked for
 * form and then skipped.
 */
#include "RecorderRecord.h"

#include <cstdlib>

#include "TestFiles.h"

namespace korvextest {

std::optional<RecorderRecord> ParseRecorderRecord(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    RecorderRecord record;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t colon = space == std::string::npos ? space : text.find(':', space);
        if (colon == std::string::npos || colon == space + 1) {
            return std::nullopt;
        }
        char* end = nullptr;
        const std::size_t length = std::strtoul(text.c_str() + space + 1, &end, 10);
        // The number must end exactly at the colon, which refuses a length such as "3x".
        if (end != text.c_str() + colon) {
            return std::nullopt;
        }
        const std::string name = text.substr(at, space - at);
        const std::string value = text.substr(colon + 1, length);
        at = colon + 1 + length;
        // substr stops at the end of the text, so a short value reveals a truncated record. In
        // "cwd 4:/tmp" plus a line break, the colon is at 5, the value starts at 6 and `at`
        // becomes 10, where the line break must be.
        if (value.size() != length || at >= text.size() || text[at] != '\n') {
            return std::nullopt;
        }
        ++at;
        if (name == "pid") {
            record.pid = std::atoi(value.c_str());
        } else if (name == "exe") {
            record.exe = value;
        } else if (name == "cwd") {
            record.cwd = value;
        } else if (name == "session-leader") {
            record.sessionLeader = value == "1";
        } else if (name == "arg") {
            record.args.push_back(value);
        } else if (name == "fd") {
            record.fds.push_back(value);
        } else if (name == "startup-id") {
            record.startupId = value;
        } else if (name == "activation-token") {
            record.activationToken = value;
        } else if (name == "cgroup") {
            record.cgroup = value;
        }
    }
    return record;
}

std::vector<std::string> RecordFiles(const std::string& folder) {
    return FilesEndingIn(folder, ".rec");
}

std::optional<RecorderRecord> ReadRecorderRecord(const std::string& file) {
    // An unreadable file reads as empty text and so gives no record.
    return ParseRecorderRecord(ReadFile(file));
}

}  // namespace korvextest
