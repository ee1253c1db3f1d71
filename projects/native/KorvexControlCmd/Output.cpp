#include "Output.h"

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "KorvexControlCmd.h"

namespace korvexcmd {

namespace {

// The tool has one thread: a plain flag, not a guarded local static, which
// would need the C++ runtime.
bool prepared = false;

}  // namespace

void PrepareOutput() {
    if (prepared) {
        return;
    }
    prepared = true;
#ifdef SIGPIPE
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
#ifdef _WIN32
    // Text mode would write every "\n" as "\r\n": results and the usage text
    // are the same bytes on every platform.
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
#endif
}

bool WriteOutput(std::string_view text) {
    PrepareOutput();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

int FinishOutput(int status) {
    PrepareOutput();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return kExitFailure;
    }
    return status;
}

}  // namespace korvexcmd
