#include "BackgroundWindows.h"

#include <vector>

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

constexpr DWORD kPollMilliseconds = 10;

struct Shown {
    DWORD processId;
    std::vector<HWND> windows;
};

// The process's visible top-level windows that are not minimised.  Owned
// windows (a dialog of a main window) go with their owner.
BOOL CALLBACK CollectShown(HWND window, LPARAM context) {
    Shown& shown = *reinterpret_cast<Shown*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == shown.processId && IsWindowVisible(window) && !IsIconic(window) &&
        GetWindow(window, GW_OWNER) == nullptr) {
        shown.windows.push_back(window);
    }
    return TRUE;
}

// Minimises what the process shows; true when it showed a window.
bool MinimiseShown(DWORD processId) {
    Shown shown{processId, {}};
    EnumWindows(CollectShown, reinterpret_cast<LPARAM>(&shown));
    for (const HWND window : shown.windows) {
        ShowWindow(window, window == GetForegroundWindow() ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
    }
    return !shown.windows.empty();
}

}  // namespace

void KeepWindowsMinimised(HANDLE process, DWORD processId) {
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG limit = start + kLimitMilliseconds;
    ULONGLONG end = limit;
    for (ULONGLONG now = start; now < end; now = GetTickCount64()) {
        if (MinimiseShown(processId)) {
            end = now + kSettleMilliseconds < limit ? now + kSettleMilliseconds : limit;
        }
        // Ended, or the poll's pause.
        if (WaitForSingleObject(process, kPollMilliseconds) != WAIT_TIMEOUT) {
            return;
        }
    }
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
