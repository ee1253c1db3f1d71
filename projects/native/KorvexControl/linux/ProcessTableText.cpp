// The pure parts of the /proc scan: what /proc's text says.  Uses xdg/ and
// the standard library only.
#include "ProcessTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "xdg/SearchPaths.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Ten characters, the leading space included, so cutting it from "/opt/a (deleted)" leaves
// "/opt/a".
constexpr std::string_view kDeletedMark = " (deleted)";

}  // namespace

std::optional<pid_t> ProcessIdOfName(const char* name) {
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(name, &end, 10);
    // "self" leaves end at name and "12a" leaves it at the "a", so neither is a process ID. errno,
    // cleared first because strtol sets it only on failure, catches values beyond long, and the
    // INT_MAX bound keeps the cast below from changing the number.
    if (end == name || *end != '\0' || errno != 0 || pid <= 0 || pid > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

bool IsLiveStat(std::string_view stat) {
    // A command name may itself hold ")" and spaces, so the search runs from the end: in "42 (a)
    // b) S 1" the last ")" is at index 8 and the state, past one space, at index 10.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) {
        return false;
    }
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

std::optional<uid_t> LiveProcessRealUid(std::string_view status) {
    constexpr std::string_view kState = "State:\t";
    constexpr std::string_view kUid = "Uid:\t";
    std::optional<bool> live;
    std::optional<uid_t> uid;
    std::size_t start = 0;
    while (start < status.size() && !(live && uid)) {
        std::size_t end = status.find('\n', start);
        if (end == std::string_view::npos) {
            end = status.size();
        }
        const std::string_view line = status.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, kState.size()) == kState && line.size() > kState.size()) {
            const char state = line[kState.size()];
            live = state != 'Z' && state != 'X' && state != 'x';
        } else if (line.substr(0, kUid.size()) == kUid) {
            // "Uid:\t1000\t1001" gives "1000". Without a second tab, find returns npos and the
            // count stays large enough to take the rest of the line.
            const std::string_view field =
                line.substr(kUid.size(), line.find('\t', kUid.size()) - kUid.size());
            unsigned long long value = 0;
            // Ten digits are enough for UINT_MAX, 4294967295. A longer field or a non-digit may
            // wrap value, which is unsigned, but digits is false by then and the result is
            // dropped.
            bool digits = !field.empty() && field.size() <= 10;
            for (const char c : field) {
                digits = digits && c >= '0' && c <= '9';
                value = value * 10 + static_cast<unsigned long long>(c - '0');
            }
            if (!digits || value > UINT_MAX) {
                return std::nullopt;
            }
            uid = static_cast<uid_t>(value);
        }
    }
    return live && *live ? uid : std::nullopt;
}

std::array<std::string_view, 2> FirstCommandWords(std::string_view cmdline) {
    std::array<std::string_view, 2> words;
    std::size_t start = 0;
    // The words are views into cmdline, so its buffer must outlive them. "sh\0\0x" gives "sh" and
    // an empty word, and a word past the end stays empty.
    for (std::string_view& word : words) {
        if (start >= cmdline.size()) {
            break;
        }
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string_view::npos) {
            end = cmdline.size();
        }
        word = cmdline.substr(start, end - start);
        start = end + 1;
    }
    return words;
}

std::string ExecutableOfLink(std::string target, bool (*exists)(const std::string& path)) {
    if (target.size() >= kDeletedMark.size() &&
        std::string_view(target).substr(target.size() - kDeletedMark.size()) == kDeletedMark &&
        !exists(target)) {
        target.resize(target.size() - kDeletedMark.size());
    }
    return target;
}

std::string CommandWordPath(std::string_view word, std::string_view cwd, std::string_view pid) {
    if (!word.empty() && word.front() == '/') {
        return std::string(word);
    }
    // The kernel's cwd text need not start with "/", as when the folder is unreachable from the
    // reader's root. The path then goes through the link: for pid 42, under /proc/42/cwd.
    if (!cwd.empty() && cwd.front() == '/') {
        return xdg::JoinPath(cwd, word);
    }
    std::string link = "/proc/";
    link += pid;
    link += "/cwd";
    return xdg::JoinPath(link, word);
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
