// A background launch's windows kept minimised: for the programs that ignore
// the show state they are given.  Uses kernel32, user32 and the standard
// library.
#ifndef OXBEL_KORVEX_WINDOWS_BACKGROUNDWINDOWS_H
#define OXBEL_KORVEX_WINDOWS_BACKGROUNDWINDOWS_H

#include <windows.h>

namespace oxbel {
namespace korvex {
namespace windows {

// Watches the new process's top-level windows while it starts and minimises
// each one that is shown otherwise: the active one with SW_MINIMIZE, which
// activates the next window in the Z order (the one the user works in, which
// the new window covered), any other with SW_SHOWMINNOACTIVE.  The watch
// ends kSettleMilliseconds after the process is first idle (WaitForInputIdle:
// it has shown its first windows and waits for input), kLimitMilliseconds
// after it began at the latest, and at once for a process that ended or has
// no message queue (a console program, whose console takes the show state).
// `process` needs SYNCHRONIZE and PROCESS_QUERY_INFORMATION.
constexpr DWORD kSettleMilliseconds = 1000;
constexpr DWORD kLimitMilliseconds = 5000;
void KeepWindowsMinimised(HANDLE process, DWORD processId);

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_BACKGROUNDWINDOWS_H
