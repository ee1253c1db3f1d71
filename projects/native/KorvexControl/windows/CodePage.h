// Text between the interface's narrow strings, in the system code page, and
// the wide strings of the Win32 API; names compared as Windows compares key
// names and file paths.  Uses kernel32 and the standard library only.
#ifndef OXBEL_KORVEX_WINDOWS_CODEPAGE_H
#define OXBEL_KORVEX_WINDOWS_CODEPAGE_H

#include <optional>
#include <string>
#include <string_view>

namespace oxbel {
namespace korvex {
namespace windows {

// The text read in the system code page.
std::wstring Widen(std::string_view text);

// The text in the system code page; nullopt when some character has no exact
// form there, since a best-fit substitute could name something else.
std::optional<std::string> NarrowExactly(std::wstring_view text);

// The text in the system code page, with the code page's default character
// for what it cannot show, as the system's narrow functions give it.
std::string Narrow(std::wstring_view text);

// Ordinal, ignoring case: negative, zero or positive.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
bool EqualNoCase(std::wstring_view a, std::wstring_view b);
bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix);

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_CODEPAGE_H
