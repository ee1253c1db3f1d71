#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "IKorvexController.h"
#include "KorvexControlCmd.h"
#include "Output.h"

namespace korvexcmd {
namespace {

using oxbel::korvex::api::IKorvexController;

constexpr char kClient[] = "tq/3";
constexpr char kDefaultCatalog[] = "";

struct Request {
    const char* specifier;
    bool focus;
    const char* cmdLine;
};

// Obtains a buffer of the size the library reported, lets `fill` write into it
// and writes the string found there, never reading past that size.  False when
// the buffer could not be obtained or the write failed.
template <typename Fill>
bool WriteLibraryString(std::uint32_t size, Fill fill) {
    if (size == 0) {
        // No room even for the terminator: there is nothing the library could
        // write safely, so the result is empty.
        return true;
    }
    // malloc rather than new: the tool links no C++ runtime.
    const std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(size)),
                                                             &std::free);
    if (!buffer) {
        return false;
    }
    buffer.get()[0] = '\0';
    fill(buffer.get());
    return WriteOutput(std::string_view(buffer.get(), strnlen(buffer.get(), size)));
}

bool WriteBoolean(bool value) {
    return WriteOutput(value ? "true" : "false");
}

bool GetAppPath(IKorvexController& controller, const Request& request) {
    const std::uint32_t size = controller.GetAppPathSize(request.specifier);
    return WriteLibraryString(
        size, [&](char* buffer) { controller.GetAppPath(request.specifier, buffer); });
}

bool LaunchApp(IKorvexController& controller, const Request& request) {
    return WriteBoolean(controller.LaunchApp(request.specifier, request.focus, request.cmdLine));
}

bool IsAppRunning(IKorvexController& controller, const Request& request) {
    return WriteBoolean(controller.IsAppRunning(request.specifier));
}

bool GetTargetSpecifiers(IKorvexController& controller, const Request&) {
    const std::uint32_t count = controller.GetTargetSpecifierCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint32_t size = controller.GetTargetSpecifierSize(index);
        const bool written = WriteLibraryString(
            size, [&](char* buffer) { controller.GetTargetSpecifier(index, buffer); });
        if (!written || !WriteOutput(",")) {
            return false;
        }
    }
    return true;
}

struct Command {
    std::string_view word;
    bool needsSpecifier;
    bool (*run)(IKorvexController&, const Request&);
};

// Matched in this order, byte for byte.
constexpr Command kCommands[] = {
    {"getAppPath", true, GetAppPath},
    {"launchApp", true, LaunchApp},
    {"isAppRunning", true, IsAppRunning},
    {"getTargetSpecifiers", false, GetTargetSpecifiers},
};

}  // namespace

int RunCommand(const char* command, const char* specifier, bool focus, const char* cmdLine) {
    // The controller is created before the command word is looked at and is
    // never destroyed: it lives as long as the process.
    IKorvexController* controller = IKorvexController::Create(kClient, kDefaultCatalog);
    if (controller == nullptr) {
        // The status reports the failure even when standard error is lost.
        static_cast<void>(std::fputs(
            "KorvexControlCmd: the application-control library gave no controller\n", stderr));
        return kExitFailure;
    }

    for (const Command& candidate : kCommands) {
        if (candidate.word != command) {
            continue;
        }
        if (candidate.needsSpecifier && specifier[0] == '\0') {
            return kExitFailure;
        }
        const bool written = candidate.run(*controller, Request{specifier, focus, cmdLine});
        return FinishOutput(written ? kExitOk : kExitFailure);
    }

    PrintUsage();
    return FinishOutput(kExitOk);
}

}  // namespace korvexcmd
