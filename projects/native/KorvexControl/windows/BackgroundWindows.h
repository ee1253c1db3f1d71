// A background launch's windows kept minimised: for the programs that ignore
// the show state they are given.  Uses kernel32, user32 and the standard
// library.
#ifndef OXBEL_KORVEX_WINDOWS_BACKGROUNDWINDOWS_H
#define OXBEL_KORVEX_WINDOWS_BACKGROUNDWINDOWS_H

#include <windows.h>

namespace oxbel {
namespace korvex {
namespace windows {

// How long the watch goes on after the program last showed a window, and
// how long it lasts at most.
constexpr DWORD kSettleMilliseconds = 1000;
constexpr DWORD kLimitMilliseconds = 5000;

// Watches the new GUI process's top-level windows while it starts and
// minimises each one that it shows otherwise: the active one with
// SW_MINIMIZE, which activates the next window in the Z order (the one the
// user works in, which the new window covered), any other with
// SW_SHOWMINNOACTIVE.  The watch ends kSettleMilliseconds after the last
// window it minimised, kLimitMilliseconds after it began at the latest, and
// when the process ends.  WaitForInputIdle would tell when the program has
// shown its first windows, but wine's leaks a handle per call.  `process`
// needs SYNCHRONIZE.
void KeepWindowsMinimised(HANDLE process, DWORD processId);

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WINDOWS_BACKGROUNDWINDOWS_H
