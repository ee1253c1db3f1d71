#include "AppPaths.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "CodePage.h"
#include "RegisteredPath.h"
#include "Wow64.h"

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr std::wstring_view kProgramSuffix = L".exe";
// The longest registry key name, in characters.
constexpr DWORD kMaxKeyName = 255;

struct ViewKey {
    View view;
    HKEY root;
    REGSAM access;  // the view's flag
};

// HKEY_CURRENT_USER\Software is one key for both kinds of program.  On 32-bit
// Windows the flags are ignored and both machine views are the one key.
const ViewKey kViews[] = {
    {View::kUser, HKEY_CURRENT_USER, 0},
    {View::kMachine64, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
    {View::kMachine32, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
};

}  // namespace

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    std::swap(key_, other.key_);
    return *this;
}

RegistryKey::~RegistryKey() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
    }
}

std::optional<RegistryKey> RegistryKey::Open(HKEY root, const std::wstring& name, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, name.c_str(), 0, access, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return RegistryKey(key);
}

std::optional<std::wstring> ReadString(const Entry& entry, const wchar_t* valueName) {
    constexpr DWORD kTypes = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::wstring value;
    DWORD type = 0;
    LSTATUS status = ERROR_MORE_DATA;
    // Asked again when the value grew between the size and the read.
    while (status == ERROR_MORE_DATA) {
        DWORD bytes = 0;
        status = RegGetValueW(entry.key.get(), nullptr, valueName, kTypes, &type, nullptr, &bytes);
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        status =
            RegGetValueW(entry.key.get(), nullptr, valueName, kTypes, &type, value.data(), &bytes);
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
    return ExpandReferences(value, entry.view == View::kMachine32 ? Variable : NativeVariable);
}

bool IsSpecifierName(std::wstring_view name) {
    for (const wchar_t c : name) {
        if (c == L',' || c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            return false;
        }
    }
    return true;
}

std::optional<Entry> OpenEntry(std::wstring_view specifier) {
    // A backslash would reach into a nested key.
    if (specifier.empty() || specifier.find(L'\\') != std::wstring_view::npos ||
        !IsSpecifierName(specifier)) {
        return std::nullopt;
    }
    const std::wstring name =
        std::wstring(kAppPaths) + L"\\" + std::wstring(specifier) + std::wstring(kProgramSuffix);
    for (const ViewKey& view : kViews) {
        if (std::optional<RegistryKey> key =
                RegistryKey::Open(view.root, name, KEY_QUERY_VALUE | view.access)) {
            return Entry{std::move(*key), view.view};
        }
    }
    return std::nullopt;
}

std::vector<std::wstring> ListSpecifiers() {
    std::vector<std::wstring> specifiers;
    for (const ViewKey& view : kViews) {
        // A hive without App Paths (a new user's) has no entries.
        const std::optional<RegistryKey> appPaths =
            RegistryKey::Open(view.root, kAppPaths, KEY_ENUMERATE_SUB_KEYS | view.access);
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
            // A key named ".exe" alone names no program.
            if (keyName.size() > kProgramSuffix.size() && EndsWithNoCase(keyName, kProgramSuffix) &&
                IsSpecifierName(keyName)) {
                specifiers.emplace_back(keyName.substr(0, keyName.size() - kProgramSuffix.size()));
            }
        }
    }
    // Stable, so that of two equal names the one of the first view stays first
    // and is kept.
    std::stable_sort(
        specifiers.begin(), specifiers.end(),
        [](const std::wstring& a, const std::wstring& b) { return CompareNoCase(a, b) < 0; });
    specifiers.erase(std::unique(specifiers.begin(), specifiers.end(), EqualNoCase),
                     specifiers.end());
    return specifiers;
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
