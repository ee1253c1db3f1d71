// Records how it was started, then runs until told to stop.
//
// Writes to the file named by KORVEX_RECORD, as UTF-8 lines:
//   commandLine=TEXT   the whole command line, as GetCommandLine gives it
//   showWindow=N       STARTUPINFO's wShowWindow, or "unset" without STARTF_USESHOWWINDOW
//   stdOutput=null     "console", "pipe" or "file" for a standard output handle
//   console=none       "own" when the program is alone on its console, "shared"
//                      when other processes are attached to it too
//   path=TEXT          PATH
//   bits=N             32 or 64, the program's own
// The record appears whole, once written.  The program then runs until a file
// named KORVEX_RECORD with ".stop" appended exists, or for a minute at most.
// Built as a console program and, as RecordLaunchGui, as a GUI program; and,
// as RecordLaunch64, as a 64-bit console program.
#include <windows.h>

#include <string>

namespace {

std::wstring Variable(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32767);
    value.resize(length < 32767 ? length : 0);
    return value;
}

std::string Utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

bool WriteWhole(const std::wstring& fileName, const std::string& text) {
    const std::wstring partial = fileName + L".partial";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size() &&
           MoveFileExW(partial.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A console handle may be a character device without a console mode (wine's
// console without a display).
const char* OutputKind(HANDLE output) {
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return "null";
    }
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        return "console";
    }
    switch (GetFileType(output)) {
        case FILE_TYPE_CHAR:
            return "console";
        case FILE_TYPE_PIPE:
            return "pipe";
        default:
            return "file";
    }
}

const char* ConsoleKind() {
    DWORD processes[4];
    const DWORD count = GetConsoleProcessList(processes, 4);
    return count == 0 ? "none" : count == 1 ? "own" : "shared";
}

}  // namespace

int main() {
    const std::wstring record = Variable(L"KORVEX_RECORD");
    if (record.empty()) {
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);

    std::string text = "commandLine=" + Utf8(GetCommandLineW()) + "\n";
    text += "showWindow=" +
            ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? std::to_string(startup.wShowWindow)
                                                           : std::string("unset")) +
            "\n";
    text += std::string("stdOutput=") + OutputKind(output) + "\n";
    text += std::string("console=") + ConsoleKind() + "\n";
    text += "path=" + Utf8(Variable(L"PATH")) + "\n";
    text += "bits=" + std::to_string(sizeof(void*) * 8) + "\n";
    if (!WriteWhole(record, text)) {
        return 3;
    }

    const std::wstring stop = record + L".stop";
    for (int waited = 0; waited < 60000; waited += 20) {
        if (GetFileAttributesW(stop.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return 0;
        }
        Sleep(20);
    }
    return 4;
}
