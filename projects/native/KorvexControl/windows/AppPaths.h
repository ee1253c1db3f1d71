// The App Paths entries of the registry: a key NAME.exe directly under
// Software\Microsoft\Windows\CurrentVersion\App Paths gives the specifier
// NAME.  The views are read in this order: HKEY_CURRENT_USER's (one view for
// 32-bit and 64-bit programs), then HKEY_LOCAL_MACHINE's 64-bit view, which
// the 64-bit shell reads, then its 32-bit view (WOW6432Node); the first entry
// of a name decides.  Uses advapi32, kernel32, CodePage, RegisteredPath, Wow64
// and the standard library.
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

enum class View {
    kUser,       // HKEY_CURRENT_USER
    kMachine64,  // HKEY_LOCAL_MACHINE as 64-bit programs see it
    kMachine32,  // HKEY_LOCAL_MACHINE as 32-bit programs see it
};

// An open App Paths entry and the view it was found in.
struct Entry {
    RegistryKey key;
    View view;
};

// A string value of the entry (null `valueName` for the default value), a
// REG_EXPAND_SZ expanded as the programs of its view expand it: the 32-bit
// view's in this process's environment, the others' as the 64-bit shell
// (Wow64's NativeVariable).  nullopt when there is no such string value or
// its expansion is longer than a path can be.
std::optional<std::wstring> ReadString(const Entry& entry, const wchar_t* valueName);

// Whether a key name can be a specifier: the list separates specifiers with
// commas, and a control character is no name a user types.
bool IsSpecifierName(std::wstring_view name);

// The entry that a specifier names; nullopt for none.
std::optional<Entry> OpenEntry(std::wstring_view specifier);

// The specifiers of all views, each once with the spelling of its first
// entry, in case-insensitive order.
std::vector<std::wstring> ListSpecifiers();

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_APPPATHS_H
