/*
 * Matches running processes to a program by the identity of the file on disk, not by path text,
 * and asks the windows of given processes to close. FindRunningProcesses resolves the wanted path
 * once, walks a snapshot of the system's processes and compares each image's identity with it. Its
 * result is what AskWindowsToClose takes: plain process ids, with no handle kept open behind them.
 */
#include "ProcessTable.h"

// After windows.h, which declares its types.
#include <tlhelp32.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "Wow64.h"

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

// The longest path, in characters.
constexpr DWORD kMaxPath = 32767;

// Closes its handle at scope exit, so the early returns and the loop's continue below need no
// cleanup. Copying is deleted because two owners would close the same handle twice.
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
    // Both values mean failure: OpenProcess gives null, CreateFileW and CreateToolhelp32Snapshot
    // give INVALID_HANDLE_VALUE.
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

// A file, as its volume and its index on that volume tell it.
struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;

    bool operator==(const FileIdentity& other) const {
        return std::tie(volume, indexHigh, indexLow) ==
               std::tie(other.volume, other.indexHigh, other.indexLow);
    }
};

// The file at `path`, links followed; nullopt when none can be opened.  No
// access is asked, so that a running image, whatever it shares, is opened.
std::optional<FileIdentity> IdentityOf(const wchar_t* path) {
    const NativeFileSystem native;
    const Handle file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &information)) {
        return std::nullopt;
    }
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

struct WindowCloser {
    const std::vector<DWORD>* processes;
    bool asked;
};

// Runs inside EnumWindows, so the WindowCloser on the caller's stack outlives every call.
BOOL CALLBACK AskWindowToClose(HWND window, LPARAM context) {
    WindowCloser& closer = *reinterpret_cast<WindowCloser*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (std::find(closer.processes->begin(), closer.processes->end(), owner) !=
            closer.processes->end() &&
        PostMessageW(window, WM_CLOSE, 0, 0)) {
        // The message is only queued: this records a request, not a closed window.
        closer.asked = true;
    }
    // Goes on after a match, since a process may own several top-level windows.
    return TRUE;
}

}  // namespace

std::vector<DWORD> FindRunningProcesses(const std::wstring& path) {
    std::vector<DWORD> found;
    const std::optional<FileIdentity> wanted = IdentityOf(path.c_str());
    if (!wanted) {
        return found;
    }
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
        // Capacity going in, path length coming out, so it is set again for each process. An image
        // that cannot be opened gives nullopt, which never equals the engaged `wanted`.
        DWORD length = kMaxPath;
        if (QueryFullProcessImageNameW(process.get(), 0, image.data(), &length) &&
            IdentityOf(image.c_str()) == wanted) {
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
