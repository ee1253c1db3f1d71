// Finding and starting the focus helper, or handing the launch to the one
// that serves the display.  Uses linux/HeldLaunch, the helper's rendezvous
// (POSIX sockets), POSIX calls, dladdr and the standard library.
#include "FocusHelper.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Launcher.h"
#include "Rendezvous.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// How long a serving helper may take to answer a launch handed to it.
constexpr int kHandOverMilliseconds = 500;

}  // namespace

std::string FocusHelperPath(const char* name) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FocusHelperPath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return std::string();
    }
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) {
        return std::string();
    }
    std::string path(resolved);
    path.erase(path.rfind('/') + 1);
    path += std::string("KorvexControl/") + name;
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

void StartFocusHelper(const HeldLaunch& program, bool focus, const std::string& programPath,
                      const std::string& wmClass) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return;
    }
    const std::string helper = FocusHelperPath();
    if (helper.empty()) {
        return;
    }
    const std::string name = programPath.substr(programPath.rfind('/') + 1);
    const std::vector<std::string> argv = {helper,
                                           focus ? "true" : "false",
                                           std::to_string(program.Pid()),
                                           std::to_string(program.HoldDescriptor()),
                                           wmClass.empty() ? name : wmClass,
                                           name};
    // A helper already serves the display: it takes the launch (and a copy
    // of the hold) from here, sparing a process; one that does not answer
    // may still take it, so none other is started then.
    const std::string rendezvous = focus::RendezvousName(display);
    if (!rendezvous.empty()) {
        focus::LaunchRequest request;
        request.focus = focus;
        request.pid = program.Pid();
        request.hold = program.HoldDescriptor();
        request.wmClass = argv[4];
        request.name = name;
        const focus::HandOver given = focus::Give(rendezvous, request, kHandOverMilliseconds);
        if (given == focus::HandOver::kTaken || given == focus::HandOver::kNoAnswer) {
            return;
        }
    }
    // The helper needs DISPLAY and XAUTHORITY; the startup identifiers are
    // not its own either.
    const std::unique_ptr<HeldLaunch> started =
        HeldLaunch::Start(argv, LaunchEnvironment(CurrentEnvironment(), "", false), std::string(),
                          program.HoldDescriptor());
    if (started != nullptr) {
        started->Release();
    }
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
