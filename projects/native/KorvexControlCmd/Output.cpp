#include "Output.h"

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "KorvexControlCmd.h"

namespace korvexcmd {

void PrepareOutput() {
#ifdef SIGPIPE
    static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    static_cast<void>(ignored);
#endif
#ifdef _WIN32
    // Text mode would write every "\n" as "\r\n": results and the usage text
    // are the same bytes on every platform.
    static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
    static_cast<void>(binary);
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
