#include "ProcessTable.h"

// After windows.h, which declares its types.
#include <tlhelp32.h>

#include <algorithm>
#include <string_view>

#include "CodePage.h"

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

// The longest path, in characters.
constexpr DWORD kMaxPath = 32767;

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(kMaxPath, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), kMaxPath, full.data(), nullptr);
    if (length == 0 || length >= kMaxPath) {
        return path;
    }
    full.resize(length);
    return full;
}

struct WindowCloser {
    const std::vector<DWORD>* processes;
    bool asked;
};

BOOL CALLBACK AskWindowToClose(HWND window, LPARAM context) {
    WindowCloser& closer = *reinterpret_cast<WindowCloser*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (std::find(closer.processes->begin(), closer.processes->end(), owner) !=
            closer.processes->end() &&
        PostMessageW(window, WM_CLOSE, 0, 0)) {
        closer.asked = true;
    }
    return TRUE;
}

}  // namespace

std::vector<DWORD> FindRunningProcesses(const std::wstring& path) {
    std::vector<DWORD> found;
    const std::wstring wanted = FullPath(path);
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) {
        return found;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::wstring image(kMaxPath, L'\0');
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        const Handle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process.valid()) {
            continue;
        }
        DWORD length = kMaxPath;
        if (QueryFullProcessImageNameW(process.get(), 0, image.data(), &length) &&
            EqualNoCase(std::wstring_view(image.data(), length), wanted)) {
            found.push_back(entry.th32ProcessID);
        }
    }
    return found;
}

bool AskWindowsToClose(const std::vector<DWORD>& processes) {
    if (processes.empty()) {
        return false;
    }
    WindowCloser closer{&processes, false};
    EnumWindows(AskWindowToClose, reinterpret_cast<LPARAM>(&closer));
    return closer.asked;
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
