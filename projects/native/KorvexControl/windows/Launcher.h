// Starting a registered program: its command line, its environment with the
// entry's Path in front of PATH, the rule for batch files, CreateProcess.
// Uses kernel32, CodePage, Wow64 and the standard library.
#ifndef OXBEL_KORVEX_WINDOWS_LAUNCHER_H
#define OXBEL_KORVEX_WINDOWS_LAUNCHER_H

#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace windows {

// The quoted program, then the caller's command line as it stands: the
// program parses its own command line.
std::wstring CommandLine(const std::wstring& program, const std::wstring& arguments);

// A copy of this process's environment block with `directories` put in front
// of PATH, kept in the block's case-insensitive order of names.
std::vector<wchar_t> EnvironmentWithPath(const std::wstring& directories);

// Whether cmd.exe, which runs a batch file, would leave the command line as
// it stands.
bool IsPlainForCmd(std::wstring_view arguments);

// Starts `program` (an absolute path, as RegisteredPath's ProgramOf gives it)
// with `arguments`, `directories` (may be empty) in front of PATH, System32
// the real one; focus false starts it minimised and not activated.  False
// when the program cannot be started or is refused.
bool Launch(const std::wstring& program, const std::wstring& directories, bool focus,
            const std::wstring& arguments);

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_LAUNCHER_H
