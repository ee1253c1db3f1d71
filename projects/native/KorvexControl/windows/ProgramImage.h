// What a program file is, from its PE headers.  Uses kernel32, Wow64 and the
// standard library.
#ifndef OXBEL_KORVEX_WINDOWS_PROGRAMIMAGE_H
#define OXBEL_KORVEX_WINDOWS_PROGRAMIMAGE_H

#include <string>

namespace oxbel {
namespace korvex {
namespace windows {

// Whether the file is a program of the Windows GUI subsystem (its optional
// header's Subsystem), read with the real System32 in view; false for a
// console program, a batch file, anything else and a file that cannot be read.
bool IsGuiProgram(const std::wstring& path);

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_PROGRAMIMAGE_H
