#include "Wow64.h"

#include <string_view>

#include "CodePage.h"

namespace oxbel {
namespace korvex {
namespace windows {

bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::optional<std::wstring> Variable(const std::wstring& name) {
    std::wstring value;
    DWORD length = 0;
    // Asked again when the variable grew between the size and the read.
    do {
        value.assign(length, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD needed =
            GetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.data(), length);
        if (needed == 0) {
            // An empty value is defined.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::wstring();
        }
        if (needed < length) {
            value.resize(needed);
            return value;
        }
        length = needed;
    } while (true);
}

std::optional<std::wstring> NativeVariable(const std::wstring& name) {
    if (!RunsUnderWow64()) {
        return Variable(name);
    }
    static const struct {
        std::wstring_view name;
        const wchar_t* native;  // the variable holding the 64-bit value; null for none
    } kDiffering[] = {
        {L"ProgramFiles", L"ProgramW6432"},
        {L"CommonProgramFiles", L"CommonProgramW6432"},
        {L"PROCESSOR_ARCHITECTURE", L"PROCESSOR_ARCHITEW6432"},
        {L"PROCESSOR_ARCHITEW6432", nullptr},
    };
    for (const auto& differing : kDiffering) {
        if (EqualNoCase(name, differing.name)) {
            return differing.native != nullptr ? Variable(differing.native) : std::nullopt;
        }
    }
    return Variable(name);
}

NativeFileSystem::NativeFileSystem() {
    // Fails, changing nothing, where there is no WOW64.
    disabled_ = Wow64DisableWow64FsRedirection(&redirection_) != FALSE;
}

NativeFileSystem::~NativeFileSystem() {
    if (disabled_) {
        Wow64RevertWow64FsRedirection(redirection_);
    }
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
