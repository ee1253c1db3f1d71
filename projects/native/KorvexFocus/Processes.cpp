// /proc/PID/stat: "PID (COMM) STATE PPID ...", COMM possibly holding spaces
// and parentheses, so the fields are read after its last ')'.  Uses POSIX
// calls and the standard library.
#include "Processes.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace oxbel {
namespace korvex {
namespace focus {
namespace {

// The state letter and parent of a process; false when it is gone.
bool ReadStat(long pid, char& state, long& parent) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return false;
    }
    std::istringstream fields(text.substr(end + 1));
    return static_cast<bool>(fields >> state >> parent);
}

}  // namespace

std::vector<long> PidAndAncestors(long pid) {
    std::vector<long> chain;
    // Bounded: a process tree is not that deep, and a pid can be reused.
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        char state = 0;
        long parent = 0;
        if (!ReadStat(pid, state, parent)) {
            break;
        }
        chain.push_back(pid);
        pid = parent;
    }
    return chain;
}

bool HasEnded(long pid) {
    char state = 0;
    long parent = 0;
    return !ReadStat(pid, state, parent) || state == 'Z' || state == 'X';
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
