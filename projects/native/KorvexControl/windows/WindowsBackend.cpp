// The Windows backend: the applications registered under App Paths.  Narrow
// strings are in the system code page.  Every operation takes the program of
// the same entry, checked before any file-system call.  Uses
// common/Backend.h, the other files of this folder, kernel32 and the standard
// library.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppPaths.h"
#include "Backend.h"
#include "CodePage.h"
#include "Launcher.h"
#include "ProcessTable.h"
#include "RegisteredPath.h"
#include "Wow64.h"

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

// The program an entry names; empty when its value names none, or none that
// the code page gives exactly (the narrow path would name another file).
std::wstring ProgramPath(const Entry& entry) {
    const std::optional<std::wstring> value = ReadString(entry, nullptr);
    std::optional<std::wstring> program = value ? ProgramOf(*value) : std::nullopt;
    if (!program || !NarrowExactly(*program)) {
        return {};
    }
    return std::move(*program);
}

// The program's path, empty for an unknown specifier.
std::wstring ProgramPath(std::wstring_view specifier) {
    const std::optional<Entry> entry = OpenEntry(specifier);
    return entry ? ProgramPath(*entry) : std::wstring();
}

bool IsFile(const std::wstring& path) {
    const NativeFileSystem native;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

class WindowsBackend final : public Backend {
  public:
    std::vector<std::string> Specifiers() override {
        std::vector<std::string> specifiers;
        for (const std::wstring& specifier : ListSpecifiers()) {
            // A name that the code page shows only by a substitute is left out:
            // the substitute could name another entry, or none.
            if (std::optional<std::string> narrow = NarrowExactly(specifier)) {
                specifiers.push_back(std::move(*narrow));
            }
        }
        return specifiers;
    }

    Application Find(std::string_view specifier) override {
        Application application;
        const std::wstring path = ProgramPath(Widen(specifier));
        application.path = Narrow(path);
        application.installed = !path.empty() && IsFile(path);
        return application;
    }

    // The name an application is listed by, in its entry's spelling.
    std::string DisplayName(std::string_view specifier) override {
        const std::wstring wanted = Widen(specifier);
        for (const std::wstring& listed : ListSpecifiers()) {
            if (EqualNoCase(listed, wanted)) {
                return Narrow(listed);
            }
        }
        return {};
    }

    bool Launch(std::string_view specifier, bool focus, std::string_view cmdLine) override {
        const std::optional<Entry> entry = OpenEntry(Widen(specifier));
        if (!entry) {
            return false;
        }
        const std::wstring program = ProgramPath(*entry);
        const std::wstring directories = ReadString(*entry, L"Path").value_or(std::wstring());
        return windows::Launch(program, directories, focus, Widen(cmdLine));
    }

    bool IsRunning(std::string_view specifier) override {
        const std::wstring path = ProgramPath(Widen(specifier));
        return !path.empty() && !FindRunningProcesses(path).empty();
    }

    bool AskToEnd(std::string_view specifier) override {
        const std::wstring path = ProgramPath(Widen(specifier));
        return !path.empty() && AskWindowsToClose(FindRunningProcesses(path));
    }
};

}  // namespace
}  // namespace windows

// App Paths is the only catalog: a caller that names another gets none.
std::unique_ptr<Backend> MakeBackend(std::string_view catalog) {
    if (!catalog.empty()) {
        return nullptr;
    }
    return std::make_unique<windows::WindowsBackend>();
}

}  // namespace korvex
}  // namespace oxbel
