// The Linux backend and its MakeBackend, the one place that reads the
// environment's folders.  Uses common/'s Backend, xdg/, linux/, GLib, POSIX
// calls and the standard library.
#include "LinuxBackend.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "EntryFiles.h"
#include "FocusHelper.h"
#include "HeldLaunch.h"
#include "Launcher.h"
#include "ProcessTable.h"
#include "ProgramLookup.h"
#include "xdg/DesktopEntry.h"
#include "xdg/SearchPaths.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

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
    return [this](const std::string& program) { return FindProgram(program, programFolders_); };
}

LinuxBackend::Entry LinuxBackend::Lookup(std::string_view specifier) const {
    Entry found;
    // A "/" or ".." would let a specifier name a file outside the folders.
    if (specifier.empty() || specifier.find('/') != std::string_view::npos ||
        specifier.find("..") != std::string_view::npos) {
        return found;
    }
    for (const std::string& folder : applicationFolders_) {
        std::string file = FindEntryFile(folder, specifier);
        if (file.empty()) {
            continue;
        }
        // The first file of an ID decides, offered or not.
        std::string data;
        found.listed = ReadRegularFile(file, data) &&
                       xdg::ParseDesktopEntry(data, Finder(), xdg::EntryKeys::kLaunch, found.entry);
        if (!found.listed) {
            found.entry = xdg::DesktopEntry();
        }
        found.file = std::move(file);
        break;
    }
    return found;
}

std::vector<std::string> LinuxBackend::Specifiers() {
    std::map<std::string, std::string> files;
    for (const std::string& folder : applicationFolders_) {
        for (auto& idAndFile : ListEntryFiles(folder)) {
            files.insert(std::move(idAndFile));
        }
    }
    ProgramCache programs(programFolders_);
    const xdg::ProgramFinder findProgram = programs.Finder();
    std::vector<std::string> specifiers;
    std::string data;
    for (auto& [id, file] : files) {
        xdg::DesktopEntry entry;
        if (ReadRegularFile(file, data) &&
            xdg::ParseDesktopEntry(data, findProgram, xdg::EntryKeys::kOffer, entry)) {
            specifiers.push_back(id.substr(0, id.size() - xdg::kDesktopSuffix.size()));
        }
    }
    // The order is the specifiers' own: "a" comes before "a-b", although
    // its ID "a.desktop" sorts after "a-b.desktop".
    std::sort(specifiers.begin(), specifiers.end());
    return specifiers;
}

Application LinuxBackend::Find(std::string_view specifier) {
    Entry found = Lookup(specifier);
    Application application;
    application.installed = found.listed;
    application.path = std::move(found.entry.program);
    return application;
}

std::string LinuxBackend::DisplayName(std::string_view specifier) {
    return Lookup(specifier).entry.name;
}

bool LinuxBackend::Launch(std::string_view specifier, bool focus, std::string_view cmdLine) {
    const Entry found = Lookup(specifier);
    const std::optional<std::vector<std::string>> argv = LaunchArgv(
        found.entry, found.file, cmdLine,
        [&](const std::string& program) { return FindProgram(program, programFolders_); });
    if (!argv) {
        return false;
    }
    const std::string startupId =
        focus ? std::string() : StartupIdWithoutFocus(getpid(), g_get_monotonic_time());
    const std::unique_ptr<HeldLaunch> held =
        HeldLaunch::Start(*argv, LaunchEnvironment(CurrentEnvironment(), startupId, focus),
                          found.entry.workingFolder);
    if (held != nullptr) {
        StartFocusHelper(*held, focus, argv->front(), found.entry.startupWmClass);
    }
    return held != nullptr && held->Release();
}

// The real path of the program to look for in /proc, or empty.
std::string LinuxBackend::RunningProgram(std::string_view specifier) const {
    const Entry found = Lookup(specifier);
    return found.entry.program.empty() ? std::string() : RealPath(found.entry.program);
}

bool LinuxBackend::IsRunning(std::string_view specifier) {
    bool running = false;
    ForEachProcessOf(RunningProgram(specifier), [&](pid_t) {
        running = true;
        return false;  // one is enough
    });
    return running;
}

bool LinuxBackend::AskToEnd(std::string_view specifier) {
    bool asked = false;
    ForEachProcessOf(RunningProgram(specifier), [&](pid_t pid) {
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
