// Finding and starting the focus helper.  Uses linux/HeldLaunch, POSIX calls,
// dladdr and the standard library.
#include "FocusHelper.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Launcher.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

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
