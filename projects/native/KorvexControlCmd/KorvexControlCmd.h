// KorvexControlCmd: one run does one command against the application-control
// library and writes its answer to standard output with no trailing newline.
//
// Exit status: kExitOk when a command ran, whatever its answer, or the usage
// text was written; kExitFailure when an option lacked its value, a command
// lacked its specifier, the library gave no controller, a result buffer could
// not be obtained, or standard output could not be written.
#ifndef KORVEXCONTROLCMD_KORVEXCONTROLCMD_H
#define KORVEXCONTROLCMD_KORVEXCONTROLCMD_H

#include <cstddef>

namespace korvexcmd {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;

// Each argument buffer holds at most kMaxOptionChars bytes of an argument;
// its last byte is always the terminator.
constexpr std::size_t kOptionBufferSize = 64;
constexpr std::size_t kMaxOptionChars = kOptionBufferSize - 1;

// Writes the usage text to standard output.
void PrintUsage();

// Creates the controller, runs the command named by `command` and writes its
// result.  The strings are NUL-terminated; specifier and cmdLine are empty
// when not given.  Returns the exit status.
int RunCommand(const char* command, const char* specifier, bool focus, const char* cmdLine);

}  // namespace korvexcmd

#endif  // KORVEXCONTROLCMD_KORVEXCONTROLCMD_H
