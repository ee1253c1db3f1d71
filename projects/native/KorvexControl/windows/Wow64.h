// What WOW64 changes for this 32-bit library on 64-bit Windows, and the way
// past it: the environment that 64-bit programs see, and the file system
// without the redirection of System32 to SysWOW64.  On 32-bit Windows both
// are this process's own.  Uses kernel32 and the standard library.
#ifndef OXBEL_KORVEX_WINDOWS_WOW64_H
#define OXBEL_KORVEX_WINDOWS_WOW64_H

#include <windows.h>

#include <optional>
#include <string>

namespace oxbel {
namespace korvex {
namespace windows {

// Whether this process is a 32-bit one on 64-bit Windows.
bool RunsUnderWow64();

// A variable of this process's environment; nullopt when it is not defined.
std::optional<std::wstring> Variable(const std::wstring& name);

// The variable as a 64-bit program has it.  WOW64 gives a 32-bit process its
// own ProgramFiles, CommonProgramFiles and PROCESSOR_ARCHITECTURE, keeping the
// 64-bit ones in ProgramW6432, CommonProgramW6432 and PROCESSOR_ARCHITEW6432,
// which a 64-bit process does not have.  Every other variable is shared.
std::optional<std::wstring> NativeVariable(const std::wstring& name);

// While it lives, the file calls of this thread see the real System32 and
// not SysWOW64.  To be kept around the file-system calls alone: the loading
// of DLLs depends on the redirection.
class NativeFileSystem {
  public:
    NativeFileSystem();
    NativeFileSystem(const NativeFileSystem&) = delete;
    NativeFileSystem& operator=(const NativeFileSystem&) = delete;
    ~NativeFileSystem();

  private:
    PVOID redirection_ = nullptr;
    bool disabled_ = false;
};

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_WOW64_H
