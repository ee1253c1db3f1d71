#include "ProcessTable.h"

// After windows.h, which declares its types.
#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "CodePage.h"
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

// A file, as its volume and its index on that volume tell it.  A volume
// without a serial number (wine gives 0 for a file system that is no drive's
// root) or a file without an index does not tell one file from another: two
// files on two such file systems can have one index.  For those the full
// final path tells the file, which then has one name only.
struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    std::wstring finalPath;  // only where the rest is not unique

    bool Unique() const { return volume != 0 && (indexHigh != 0 || indexLow != 0); }

    bool operator==(const FileIdentity& other) const {
        if (std::tie(volume, indexHigh, indexLow) !=
            std::tie(other.volume, other.indexHigh, other.indexLow)) {
            return false;
        }
        return Unique() || (!finalPath.empty() && EqualNoCase(finalPath, other.finalPath));
    }
};

std::wstring FinalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    // Asked again when the path is longer than the buffer.
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.assign(length, L'\0');
    }
}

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
    FileIdentity identity{information.dwVolumeSerialNumber,
                          information.nFileIndexHigh,
                          information.nFileIndexLow,
                          {}};
    if (!identity.Unique()) {
        identity.finalPath = FinalPathOf(file.get());
    }
    return identity;
}

// The user of a process's token (a TOKEN_USER); null when it cannot be read.
std::unique_ptr<BYTE[]> TokenUserOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return nullptr;
    }
    const Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) {
        return nullptr;
    }
    std::unique_ptr<BYTE[]> user(new BYTE[size]);
    if (!GetTokenInformation(token, TokenUser, user.get(), size, &size)) {
        return nullptr;
    }
    return user;
}

PSID SidOf(const std::unique_ptr<BYTE[]>& tokenUser) {
    return reinterpret_cast<const TOKEN_USER*>(tokenUser.get())->User.Sid;
}

// The caller's session and user: an application runs for the user who asks,
// in the session that asks.
struct Caller {
    DWORD session = 0;
    std::unique_ptr<BYTE[]> user;

    bool Owns(DWORD processId, HANDLE process) const {
        DWORD processSession = 0;
        if (!ProcessIdToSessionId(processId, &processSession) || processSession != session) {
            return false;
        }
        const std::unique_ptr<BYTE[]> processUser = TokenUserOf(process);
        return processUser && EqualSid(SidOf(processUser), SidOf(user));
    }
};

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
    Caller caller;
    caller.user = TokenUserOf(GetCurrentProcess());
    if (!caller.user || !ProcessIdToSessionId(GetCurrentProcessId(), &caller.session)) {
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
        if (!process.valid() || !caller.Owns(entry.th32ProcessID, process.get())) {
            continue;
        }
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
