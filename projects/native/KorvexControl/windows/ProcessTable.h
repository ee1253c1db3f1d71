// The running processes: which run a given program file, and asking their
// windows to close.  Uses kernel32, user32, advapi32, CodePage, Wow64 and the
// standard library.
#ifndef OXBEL_KORVEX_WINDOWS_PROCESSTABLE_H
#define OXBEL_KORVEX_WINDOWS_PROCESSTABLE_H

#include <windows.h>

#include <string>
#include <vector>

namespace oxbel {
namespace korvex {
namespace windows {

// The caller's processes (of its session and its token's user) whose image
// is the file at `path`: the same file, told by its volume's serial number
// and its index there, so that an 8.3 name, a "\\?\" prefix, another case
// or a link give the file as its own path does; on a volume without a serial
// number, or for a file without an index, by its full final path too.  Both
// are opened with the real System32 in view, where a 64-bit image lies.
std::vector<DWORD> FindRunningProcesses(const std::wstring& path);

// Posts WM_CLOSE to every top-level window of the processes, as the shell
// asks a program to end; true when one was asked.
bool AskWindowsToClose(const std::vector<DWORD>& processes);

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_PROCESSTABLE_H
