// Choosing the focus helper of a launch, and starting the Wayland one.  Uses
// linux/FocusHelper, linux/HeldLaunch, linux/Launcher, POSIX calls and the
// standard library.
#include "WaylandFocus.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "FocusHelper.h"
#include "Launcher.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

void StartWaylandFocusHelper(const HeldLaunch& program, const std::string& programPath,
                             const std::string& wmClass) {
    const std::string helper = FocusHelperPath("KorvexWaylandFocus");
    if (helper.empty()) {
        return;
    }
    // The X11 helper's arguments, which it passes on when it hands over.
    const std::string name = programPath.substr(programPath.rfind('/') + 1);
    const std::vector<std::string> argv = {helper,
                                           "false",
                                           std::to_string(program.Pid()),
                                           std::to_string(program.HoldDescriptor()),
                                           wmClass.empty() ? name : wmClass,
                                           name};
    const std::unique_ptr<HeldLaunch> started =
        HeldLaunch::Start(argv, LaunchEnvironment(CurrentEnvironment(), "", false), std::string(),
                          program.HoldDescriptor());
    if (started != nullptr) {
        started->Release();
    }
}

}  // namespace

void StartFocusHelpers(const HeldLaunch& program, bool focus, const std::string& programPath,
                       const std::string& wmClass) {
    if (IsSet("WAYLAND_DISPLAY")) {
        if (!focus) {
            StartWaylandFocusHelper(program, programPath, wmClass);
            return;
        }
        if (IsSet("XDG_ACTIVATION_TOKEN")) {
            return;
        }
    }
    StartFocusHelper(program, focus, programPath, wmClass);
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
