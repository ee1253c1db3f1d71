// The App Paths entries of the registry: a key NAME.exe directly under
// Software\Microsoft\Windows\CurrentVersion\App Paths of HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE gives the specifier NAME, the user's entry before the
// machine's.  Uses advapi32, kernel32, CodePage and the standard library.
#ifndef OXBEL_KORVEX_WINDOWS_APPPATHS_H
#define OXBEL_KORVEX_WINDOWS_APPPATHS_H

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace windows {

// An open registry key, closed with its owner.
class RegistryKey {
  public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : key_(key) {}
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    static std::optional<RegistryKey> Open(HKEY root, const std::wstring& name, REGSAM access);

    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// A string value of `key` (null `valueName` for the default value), with
// environment references expanded when it is a REG_EXPAND_SZ; nullopt when
// there is no such string value.
std::optional<std::wstring> ReadString(HKEY key, const wchar_t* valueName);

// The entry that a specifier names; nullopt for none.
std::optional<RegistryKey> OpenEntry(std::wstring_view specifier);

// The specifiers of both hives, each once with the spelling of its first
// entry, in case-insensitive order.
std::vector<std::wstring> ListSpecifiers();

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_APPPATHS_H
