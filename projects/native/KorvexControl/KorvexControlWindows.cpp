// Windows backend of the application-control library.
//
// The target specifiers are the programs registered under App Paths: a key
// NAME.exe directly under the App Paths key of HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE gives the specifier NAME, the user's entry before the
// machine's.  An entry's default value is the program's path and its Path
// value, when present, goes in front of PATH for the launched program, as the
// shell does for App Paths.  Narrow strings are in the system code page.
#include <windows.h>
// After windows.h, which declares its types.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "IKorvexController.h"

namespace {

using oxbel::korvex::api::IKorvexController;

constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr std::wstring_view kProgramSuffix = L".exe";
// The longest registry key name, in characters, and the longest path.
constexpr DWORD kMaxKeyName = 255;
constexpr DWORD kMaxPath = 32767;

// Names are compared as Windows compares key names and file paths: ordinal,
// ignoring case.
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) -
           CSTR_EQUAL;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareNoCase(a, b) == 0;
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() &&
           EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::wstring Widen(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length) - 1);
    return wide;
}

// The text in the system code page; nullopt when some character has no exact
// form there, since a best-fit substitute could name something else.
std::optional<std::string> NarrowExactly(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    const int wideLength = static_cast<int>(text.size());
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* defaultedOut = utf8 ? nullptr : &defaulted;
    const int length = WideCharToMultiByte(CP_ACP, flags, text.data(), wideLength, nullptr, 0,
                                           nullptr, defaultedOut);
    if (length <= 0 || defaulted) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), wideLength, narrow.data(), length, nullptr,
                        defaultedOut);
    return narrow;
}

// The text in the system code page, with the code page's default character for
// what it cannot show, as the system's narrow functions give it.
std::string Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

class RegistryKey {
  public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : key_(key) {}
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        std::swap(key_, other.key_);
        return *this;
    }
    ~RegistryKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }

    static std::optional<RegistryKey> Open(HKEY root, const std::wstring& name, REGSAM access) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, name.c_str(), 0, access, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return RegistryKey(key);
    }

    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

const HKEY kHives[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

// A string value of `key`, with environment references expanded when it is a
// REG_EXPAND_SZ; nullopt when there is no such string value.
std::optional<std::wstring> ReadString(HKEY key, const wchar_t* valueName) {
    constexpr DWORD kTypes = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::wstring value;
    DWORD type = 0;
    LSTATUS status = ERROR_MORE_DATA;
    // Asked again when the value grew between the size and the read.
    while (status == ERROR_MORE_DATA) {
        DWORD bytes = 0;
        status = RegGetValueW(key, nullptr, valueName, kTypes, &type, nullptr, &bytes);
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        status = RegGetValueW(key, nullptr, valueName, kTypes, &type, value.data(), &bytes);
        if (status == ERROR_SUCCESS) {
            value.resize(wcsnlen(value.c_str(), value.size()));
        }
    }
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (type != REG_EXPAND_SZ) {
        return value;
    }
    std::wstring expanded;
    DWORD length = static_cast<DWORD>(value.size()) + 1;
    do {
        expanded.assign(length, L'\0');
        length = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), length);
        if (length == 0) {
            return std::nullopt;
        }
    } while (length > expanded.size());
    expanded.resize(length - 1);
    return expanded;
}

// The App Paths entry that a specifier names: the key NAME.exe directly under
// App Paths, the user's before the machine's.
std::optional<RegistryKey> OpenEntry(std::wstring_view specifier) {
    if (specifier.empty() || specifier.find(L'\\') != std::wstring_view::npos) {
        return std::nullopt;
    }
    const std::wstring name =
        std::wstring(kAppPaths) + L"\\" + std::wstring(specifier) + std::wstring(kProgramSuffix);
    for (const HKEY hive : kHives) {
        if (std::optional<RegistryKey> key = RegistryKey::Open(hive, name, KEY_QUERY_VALUE)) {
            return key;
        }
    }
    return std::nullopt;
}

// The program's path, empty for an unknown specifier.
std::wstring ProgramPath(std::wstring_view specifier) {
    const std::optional<RegistryKey> entry = OpenEntry(specifier);
    if (!entry) {
        return {};
    }
    return ReadString(entry->get(), nullptr).value_or(std::wstring());
}

// The specifiers of both hives, each once with the spelling of its first
// entry, in case-insensitive order.
std::vector<std::wstring> ListSpecifiers() {
    std::vector<std::wstring> specifiers;
    for (const HKEY hive : kHives) {
        // A hive without App Paths (a new user's) has no entries.
        const std::optional<RegistryKey> appPaths =
            RegistryKey::Open(hive, kAppPaths, KEY_ENUMERATE_SUB_KEYS);
        if (!appPaths) {
            continue;
        }
        for (DWORD index = 0;; ++index) {
            wchar_t name[kMaxKeyName + 1];
            DWORD length = kMaxKeyName + 1;
            const LSTATUS status = RegEnumKeyExW(appPaths->get(), index, name, &length, nullptr,
                                                 nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) {
                break;
            }
            const std::wstring_view keyName(name, length);
            if (keyName.size() > kProgramSuffix.size() && EndsWithNoCase(keyName, kProgramSuffix)) {
                specifiers.emplace_back(keyName.substr(0, keyName.size() - kProgramSuffix.size()));
            }
        }
    }
    // Stable, so that of two equal names the user's stays first and is kept.
    std::stable_sort(
        specifiers.begin(), specifiers.end(),
        [](const std::wstring& a, const std::wstring& b) { return CompareNoCase(a, b) < 0; });
    specifiers.erase(std::unique(specifiers.begin(), specifiers.end(), EqualNoCase),
                     specifiers.end());
    return specifiers;
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(kMaxPath, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), kMaxPath, full.data(), nullptr);
    if (length == 0 || length >= kMaxPath) {
        return path;
    }
    full.resize(length);
    return full;
}

// The processes whose image is the file at `path`.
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

bool IsBatchFile(std::wstring_view path) {
    return EndsWithNoCase(path, L".bat") || EndsWithNoCase(path, L".cmd");
}

// CreateProcess runs a batch file through cmd.exe, which would give these
// characters of the command line their meaning as operators, escapes,
// variable references and quoting.
bool IsPlainForCmd(std::wstring_view cmdLine) {
    return cmdLine.find_first_of(L"&|<>^%\"") == std::wstring_view::npos;
}

// A copy of this process's environment block with `directories` put in front
// of PATH, kept in the block's case-insensitive order of names.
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

bool Launch(std::wstring_view specifier, bool focus, const std::wstring& arguments) {
    const std::optional<RegistryKey> entry = OpenEntry(specifier);
    if (!entry) {
        return false;
    }
    const std::wstring program = ReadString(entry->get(), nullptr).value_or(std::wstring());
    // A quote in the path would end the quoted program name early.
    if (program.empty() || program.find(L'"') != std::wstring::npos) {
        return false;
    }
    if (IsBatchFile(program) && !IsPlainForCmd(arguments)) {
        return false;
    }

    // The program parses its own command line: the quoted path, then the
    // caller's command line as it stands.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L' ';
        commandLine += arguments;
    }

    std::vector<wchar_t> environment;
    const std::optional<std::wstring> directories = ReadString(entry->get(), L"Path");
    if (directories && !directories->empty()) {
        environment = EnvironmentWithPath(*directories);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Null standard handles: the program holds none of the tool's, so a caller
    // reading the tool's output through a pipe is not kept waiting for it.
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = focus ? SW_SHOWNORMAL : SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION process{};
    const BOOL created = CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
        environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process);
    if (!created) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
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

// The caller's buffer has the size that the size call reported for `text`.
void Fill(const std::string& text, char* buffer) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

std::uint32_t SizeOf(const std::string& text) {
    return static_cast<std::uint32_t>(text.size() + 1);
}

class WindowsController final : public IKorvexController {
  public:
    bool LaunchApp(const char* specifier, bool focus, const char* cmdLine) override {
        return Guard(false, [&] { return Launch(Widen(specifier), focus, Widen(cmdLine)); });
    }

    bool TerminateApp(const char* specifier) override {
        return Guard(false, [&] {
            const std::wstring path = ProgramPath(Widen(specifier));
            if (path.empty()) {
                return false;
            }
            const std::vector<DWORD> processes = FindRunningProcesses(path);
            if (processes.empty()) {
                return false;
            }
            // Asked as the shell asks a program to end: its windows are told to close.
            WindowCloser closer{&processes, false};
            EnumWindows(AskWindowToClose, reinterpret_cast<LPARAM>(&closer));
            return closer.asked;
        });
    }

    bool IsAppRunning(const char* specifier) override {
        return Guard(false, [&] {
            const std::wstring path = ProgramPath(Widen(specifier));
            return !path.empty() && !FindRunningProcesses(path).empty();
        });
    }

    bool IsAppInstalled(const char* specifier) override {
        return Guard(false, [&] {
            const std::wstring path = ProgramPath(Widen(specifier));
            if (path.empty()) {
                return false;
            }
            const DWORD attributes = GetFileAttributesW(path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        });
    }

    std::uint32_t GetAppPathSize(const char* specifier) override {
        return Guard(std::uint32_t{1}, [&] {
            RememberPath(specifier);
            return SizeOf(path_);
        });
    }

    bool GetAppPath(const char* specifier, char* buffer) override {
        return Guard(false, [&] {
            if (!pathSpecifier_ || *pathSpecifier_ != specifier) {
                RememberPath(specifier);
            }
            Fill(path_, buffer);
            return !path_.empty();
        });
    }

    std::uint32_t GetTargetSpecifierCount() override {
        return Guard(std::uint32_t{0}, [&] {
            Refresh();
            return static_cast<std::uint32_t>(specifiers_.size());
        });
    }

    std::uint32_t GetTargetSpecifierSize(std::uint32_t index) override {
        return index < specifiers_.size() ? SizeOf(specifiers_[index]) : 1;
    }

    bool GetTargetSpecifier(std::uint32_t index, char* buffer) override {
        if (index >= specifiers_.size()) {
            buffer[0] = '\0';
            return false;
        }
        Fill(specifiers_[index], buffer);
        return true;
    }

    // The name an application is listed by, in its entry's spelling.
    std::uint32_t GetAppDisplayNameSize(const char* specifier) override {
        return Guard(std::uint32_t{1}, [&] {
            RememberDisplayName(specifier);
            return SizeOf(displayName_);
        });
    }

    bool GetAppDisplayName(const char* specifier, char* buffer) override {
        return Guard(false, [&] {
            if (!displayNameSpecifier_ || *displayNameSpecifier_ != specifier) {
                RememberDisplayName(specifier);
            }
            Fill(displayName_, buffer);
            return !displayName_.empty();
        });
    }

    std::uint32_t GetInterfaceRevision() override { return 3; }

  private:
    // No exception crosses the library's boundary: each runtime is linked
    // into its own module.
    template <typename Result, typename Body>
    static Result Guard(Result failure, Body body) {
        try {
            return body();
        } catch (...) {
            return failure;
        }
    }

    // The list is read by the count call and kept, so that every size and fill
    // call for an index describes the same list.
    void Refresh() {
        specifiers_.clear();
        for (const std::wstring& specifier : ListSpecifiers()) {
            if (std::optional<std::string> narrow = NarrowExactly(specifier)) {
                specifiers_.push_back(std::move(*narrow));
            }
        }
    }

    // The fill call writes what the size call measured, even when the entry
    // changed in between.
    void RememberPath(const char* specifier) {
        pathSpecifier_ = specifier;
        path_ = Narrow(ProgramPath(Widen(specifier)));
    }

    void RememberDisplayName(const char* specifier) {
        displayNameSpecifier_ = specifier;
        displayName_.clear();
        const std::wstring wanted = Widen(specifier);
        for (const std::wstring& listed : ListSpecifiers()) {
            if (EqualNoCase(listed, wanted)) {
                displayName_ = Narrow(listed);
                break;
            }
        }
    }

    std::vector<std::string> specifiers_;
    std::optional<std::string> pathSpecifier_;
    std::string path_;
    std::optional<std::string> displayNameSpecifier_;
    std::string displayName_;
};

}  // namespace

namespace oxbel {
namespace korvex {
namespace api {

// The client is not examined; the only catalog is the system's App Paths, so a
// caller that names another gets no controller.
IKorvexController* IKorvexController::Create(const char* /*client*/, const char* catalog) {
    if (catalog == nullptr || *catalog != '\0') {
        return nullptr;
    }
    try {
        return new WindowsController;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace api
}  // namespace korvex
}  // namespace oxbel
