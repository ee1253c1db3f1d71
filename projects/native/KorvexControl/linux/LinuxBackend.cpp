// The Linux backend and its MakeBackend, the one place that reads the
// environment's folders.  Uses common/'s Backend, xdg/, linux/, POSIX calls
// and the standard library.
#include "LinuxBackend.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "EntryFiles.h"
#include "HeldLaunch.h"
#include "Launcher.h"
#include "ProcessLanguages.h"
#include "ProgramLookup.h"
#include "RunningApplication.h"
#include "SessionScope.h"
#include "WaylandFocus.h"
#include "xdg/DesktopEntry.h"
#include "xdg/SearchPaths.h"
#include "xdg/Specifier.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// How long a launch waits for the user manager at most.
constexpr std::chrono::milliseconds kScopeBound{1000};

long long MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

// The entry that a specifier names, and its file; listed is false for an
// unknown specifier and for an entry the list does not offer.
struct LinuxBackend::Entry {
    bool listed = false;
    std::string file;
    xdg::DesktopEntry entry;
};

LinuxBackend::LinuxBackend(std::vector<std::string> applicationFolders,
                           std::vector<std::string> programFolders)
    : applicationFolders_(std::move(applicationFolders)),
      programFolders_(std::move(programFolders)) {}

xdg::ProgramFinder LinuxBackend::Finder() const {
    // TryExec and Exec often name one program: the last answer is kept.
    auto last = std::make_shared<std::pair<std::string, std::string>>();
    return [this, last](const std::string& program) {
        if (last->first.empty() || last->first != program) {
            *last = {program, FindProgram(program, programFolders_)};
        }
        return last->second;
    };
}

LinuxBackend::Entry LinuxBackend::Lookup(std::string_view specifier, xdg::EntryKeys keys) const {
    Entry found;
    // Only what the list can offer is found.
    if (!xdg::IsUsableSpecifier(specifier)) {
        return found;
    }
    // The first file of an ID decides, offered or not.
    bool regular = false;
    found.file = FindEntryFile(applicationFolders_, specifier, {}, nullptr, &regular);
    if (found.file.empty()) {
        return found;
    }
    // A failure to read or parse it, even to allocate, is this entry's alone.
    try {
        std::string data;
        found.listed =
            ReadRegularFile(found.file, kMaxEntryFileBytes, data, regular) &&
            xdg::ParseDesktopEntry(data, Finder(), keys, ProcessLanguageNames, found.entry);
    } catch (const std::exception&) {
        found.listed = false;
    }
    if (!found.listed) {
        found.entry = xdg::DesktopEntry();
    }
    return found;
}

std::vector<std::string> LinuxBackend::Specifiers() {
    ProgramCache programs(programFolders_);
    const xdg::ProgramFinder findProgram = programs.Finder();
    std::vector<std::string> specifiers;
    std::string buffer;
    // Each ID's deciding file is read while the walk holds its folder open,
    // relative to it.
    ForEachEntryFile(
        applicationFolders_, [&](std::string_view id, int folder, const char* name, bool regular) {
            const std::string_view specifier = id.substr(0, id.size() - xdg::kDesktopSuffix.size());
            if (!xdg::IsUsableSpecifier(specifier)) {
                return;
            }
            // A failure to read or parse one entry, even to allocate, leaves out
            // that entry alone.
            try {
                xdg::DesktopEntry entry;
                std::string_view data;
                if (ReadRegularFileAt(folder, name, regular, kMaxEntryFileBytes, buffer, data) &&
                    xdg::ParseDesktopEntry(data, findProgram, xdg::EntryKeys::kOffer, entry)) {
                    specifiers.emplace_back(specifier);
                }
            } catch (const std::exception&) {
                buffer = std::string();
            }
        });
    // The order is the specifiers' own: "a" comes before "a-b", although
    // its ID "a.desktop" sorts after "a-b.desktop".
    std::sort(specifiers.begin(), specifiers.end());
    return specifiers;
}

Application LinuxBackend::Find(std::string_view specifier) {
    Entry found = Lookup(specifier, xdg::EntryKeys::kOffer);
    Application application;
    application.installed = found.listed;
    application.path = std::move(found.entry.program);
    return application;
}

std::string LinuxBackend::DisplayName(std::string_view specifier) {
    return Lookup(specifier, xdg::EntryKeys::kLaunch).entry.name;
}

bool LinuxBackend::Launch(std::string_view specifier, bool focus, std::string_view cmdLine) {
    const Entry found = Lookup(specifier, xdg::EntryKeys::kLaunch);
    const std::optional<std::vector<std::string>> argv = LaunchArgv(
        found.entry, found.file, cmdLine,
        [&](const std::string& program) { return FindProgram(program, programFolders_); });
    if (!argv) {
        return false;
    }
    const std::string startupId =
        focus ? std::string() : StartupIdWithoutFocus(getpid(), MonotonicMicroseconds());
    const std::vector<std::string> environment =
        LaunchEnvironment(CurrentEnvironment(), startupId, focus);
    const std::unique_ptr<HeldLaunch> held =
        HeldLaunch::Start(*argv, environment, found.entry.workingFolder);
    if (held == nullptr) {
        return false;
    }
    // The focus helper starts first, so that its round trips to the display
    // server overlap the scope's to the manager; each holds the program till
    // done.
    StartFocusHelpers(*held, focus, argv->front(), found.entry.startupWmClass);
    // Held, so that it and all it starts are in its scope from the first
    // instruction; without a scope it runs as it would have.
    PlaceInOwnScope(specifier, held->Pid(), environment, kScopeBound);
    return held->Release();
}

// What shows that the application runs; nothing for an entry the list does
// not offer.
RunningSignature LinuxBackend::Signature(std::string_view specifier) const {
    const Entry found = Lookup(specifier, xdg::EntryKeys::kLaunch);
    return found.listed ? SignatureOf(specifier, found.entry, programFolders_) : RunningSignature();
}

bool LinuxBackend::IsRunning(std::string_view specifier) {
    bool running = false;
    ForEachProcessOfApplication(Signature(specifier), [&](pid_t) {
        running = true;
        return false;  // one is enough
    });
    return running;
}

bool LinuxBackend::AskToEnd(std::string_view specifier) {
    bool asked = false;
    ForEachProcessOfApplication(Signature(specifier), [&](pid_t pid) {
        asked = kill(pid, SIGTERM) == 0 || asked;
        return true;
    });
    return asked;
}

}  // namespace linux_backend

std::unique_ptr<Backend> MakeBackend(std::string_view catalog) {
    const std::string catalogText(catalog);
    return std::make_unique<linux_backend::LinuxBackend>(
        xdg::ApplicationFolders(catalogText.c_str(), std::getenv("HOME"),
                                std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS")),
        xdg::ProgramFolders(std::getenv("PATH")));
}

}  // namespace korvex
}  // namespace oxbel
