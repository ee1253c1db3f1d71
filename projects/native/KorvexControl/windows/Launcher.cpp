#include "Launcher.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string_view>

#include "BackgroundWindows.h"
#include "CodePage.h"
#include "ProgramImage.h"
#include "Wow64.h"

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

bool IsBatchFile(std::wstring_view path) {
    return EndsWithNoCase(path, L".bat") || EndsWithNoCase(path, L".cmd");
}

}  // namespace

std::wstring CommandLine(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L' ';
        commandLine += arguments;
    }
    return commandLine;
}

std::vector<wchar_t> EnvironmentWithPath(const std::wstring& directories) {
    std::vector<std::wstring> variables;
    wchar_t* const block = GetEnvironmentStringsW();
    if (block != nullptr) {
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
            variables.emplace_back(p);
        }
        FreeEnvironmentStringsW(block);
    }
    constexpr std::wstring_view kPathName = L"PATH=";
    auto isPath = [&](const std::wstring& variable) {
        return variable.size() >= kPathName.size() &&
               EqualNoCase(std::wstring_view(variable).substr(0, kPathName.size()), kPathName);
    };
    const auto path = std::find_if(variables.begin(), variables.end(), isPath);
    if (path != variables.end()) {
        const std::wstring rest = path->substr(kPathName.size());
        std::wstring joined = directories;
        if (!rest.empty() && joined.back() != L';') {
            joined += L';';
        }
        *path = path->substr(0, kPathName.size()) + joined + rest;
    } else {
        // The block's hidden "=C:" variables stay first.
        const std::wstring variable = std::wstring(kPathName) + directories;
        const auto after =
            std::find_if(variables.begin(), variables.end(), [&](const std::wstring& other) {
                return other.front() != L'=' && CompareNoCase(other, variable) > 0;
            });
        variables.insert(after, variable);
    }
    std::vector<wchar_t> result;
    for (const std::wstring& variable : variables) {
        result.insert(result.end(), variable.begin(), variable.end());
        result.push_back(L'\0');
    }
    result.push_back(L'\0');
    return result;
}

bool IsPlainForCmd(std::wstring_view arguments) {
    // Operators, the escape, variable references and quoting.
    return arguments.find_first_of(L"&|<>^%\"") == std::wstring_view::npos;
}

bool Launch(const std::wstring& program, const std::wstring& directories, bool focus,
            const std::wstring& arguments) {
    // A quote in the path would end the quoted program name early.
    if (program.empty() || program.find(L'"') != std::wstring::npos) {
        return false;
    }
    if (IsBatchFile(program) && !IsPlainForCmd(arguments)) {
        return false;
    }
    std::wstring commandLine = CommandLine(program, arguments);
    std::vector<wchar_t> environment;
    if (!directories.empty()) {
        environment = EnvironmentWithPath(directories);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The show state applies to the program's first window, and to the new
    // console's window for a console program.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = focus ? SW_SHOWNORMAL : SW_SHOWMINNOACTIVE;
    // A console program gets a console of its own, as the shell's start gives
    // it, and standard handles on that console: sharing the tool's console
    // would keep the caller's pipes and terminal held while the program runs.
    // A program of the GUI subsystem is given no console by this flag.
    // Nothing is inherited.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_CONSOLE;
    PROCESS_INFORMATION process{};
    BOOL created = FALSE;
    {
        // A program under System32 is the real System32's, as the 64-bit
        // shell starts it, not its 32-bit twin in SysWOW64.
        const NativeFileSystem native;
        created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                 flags, environment.empty() ? nullptr : environment.data(), nullptr,
                                 &startup, &process);
    }
    if (!created) {
        return false;
    }
    CloseHandle(process.hThread);
    // A console program's console window takes the show state.
    if (!focus && IsGuiProgram(program)) {
        KeepWindowsMinimised(process.hProcess, process.dwProcessId);
    }
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
