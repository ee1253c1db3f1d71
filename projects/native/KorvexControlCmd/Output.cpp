#include "Output.h"

#include <csignal>
#include <cstdio>

#include "KorvexControlCmd.h"

namespace korvexcmd {

void PrepareOutput() {
#ifdef SIGPIPE
    static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    static_cast<void>(ignored);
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
