// The match of a window to a launch.  The standard library only.
#include "WindowMatch.h"

#include <algorithm>

namespace oxbel {
namespace korvex {
namespace focus {
namespace {

// Folds the letters A to Z without regard to the locale: 'A' (65) becomes 'a' (97), and other
// bytes stay as they are. Sizes are compared first because std::equal reads b for the whole length
// of a.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool IsLaunchWindow(const WindowFacts& window, const Launch& launch) {
    if (launch.pid > 0 && std::find(window.pidAndAncestors.begin(), window.pidAndAncestors.end(),
                                    launch.pid) != window.pidAndAncestors.end()) {
        return true;
    }
    // Two empty identifiers would compare equal and match a window that carries none, hence the
    // check; the class below has the same guard.
    if (!launch.startupId.empty() && window.startupId == launch.startupId) {
        return true;
    }
    return !launch.wmClass.empty() && (SameIgnoringAsciiCase(window.instance, launch.wmClass) ||
                                       SameIgnoringAsciiCase(window.className, launch.wmClass));
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
