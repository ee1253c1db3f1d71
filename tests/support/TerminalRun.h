// Runs a program with a watchdog, its standard streams on pipes, /dev/null or
// a pseudo-terminal, as a caller in a terminal or a script would run it.
#ifndef KORVEX_TESTS_SUPPORT_TERMINALRUN_H
#define KORVEX_TESTS_SUPPORT_TERMINALRUN_H

#include <string>
#include <vector>

namespace korvextest {

enum class Streams {
    kQuiet,          // input and error on /dev/null, output on a pipe
    kTerminal,       // input and error on a terminal, output on a pipe: x=$(tool ...)
    kAllOnTerminal,  // all three on a terminal
};

struct WatchedResult {
    std::string out;  // the pipe's bytes, or what the terminal showed
    int status = -1;  // the exit status, or 128 + the signal that ended it
    // False when the run, or a process still holding its output, outlived
    // the watchdog; the run's processes were then killed.
    bool finished = false;
};

// Done when the program has exited and, for output on a pipe, nothing holds
// the pipe any more, or after `seconds`.
WatchedResult RunWatched(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, Streams streams, int seconds);

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_TERMINALRUN_H
