// What an App Paths value names: its environment references expanded, the
// quotes that enclose it undone, and the paths that name no file refused.
// Text rules over wide strings, without registry, file or environment access:
// the caller gives the variables.  Uses the standard library only.
#ifndef OXBEL_KORVEX_WINDOWS_REGISTEREDPATH_H
#define OXBEL_KORVEX_WINDOWS_REGISTEREDPATH_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace oxbel {
namespace korvex {
namespace windows {

// The longest path, and the longest name in it, that a Windows file system
// allows, in characters.
constexpr std::size_t kMaxPath = 32767;
constexpr std::size_t kMaxComponent = 255;

// A variable's value; nullopt when it is not defined.
using VariableLookup = std::function<std::optional<std::wstring>(const std::wstring& name)>;

// The value with each %NAME% replaced as ExpandEnvironmentStrings replaces it:
// the references pair the per-cent signs from the left, an undefined or empty
// name stays as it is, a lone per-cent sign is kept.  nullopt when the result
// would be longer than kMaxPath, which the system's function would cut.
std::optional<std::wstring> ExpandReferences(std::wstring_view value, const VariableLookup& lookup);

// Whether the path is absolute: C:\..., \\server\share\..., or either after
// \\?\ or \\.\ (\\?\UNC\server\share\...).  Drive-relative (C:x), rooted (\x)
// and relative paths are taken against a current folder, and are not.
bool IsAbsolutePath(std::wstring_view path);

// The program an expanded default value names: the text inside one pair of
// quotes that encloses the whole value, else the value.  nullopt when that
// names no file: empty, with a quote left in it, not absolute, longer than
// kMaxPath or with a name (between separators) longer than kMaxComponent.
std::optional<std::wstring> ProgramOf(std::wstring_view value);

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_REGISTEREDPATH_H
