// A launch's argv and environment.  Uses xdg/, the C library's environ and the
// standard library.
#include "Launcher.h"

#include <unistd.h>

#include <utility>

#include "xdg/ShellWords.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Terminal emulators in order of preference, with the option after which each
// takes the program to run.
constexpr std::pair<const char*, const char*> kTerminals[] = {
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"mate-terminal", "-x"},
    {"xfce4-terminal", "-x"},
    {"tilix", "-e"},
    {"konsole", "-e"},
    {"nxterm", "-e"},
    {"color-xterm", "-e"},
    {"rxvt", "-e"},
    {"dtterm", "-e"},
    {"xterm", "-e"},
};

constexpr std::string_view kStartupId = "DESKTOP_STARTUP_ID";
constexpr std::string_view kActivationToken = "XDG_ACTIVATION_TOKEN";

// The size test comes first so that the index of the "=" stays inside entry. The "=" must follow
// the name directly: DESKTOP_STARTUP_ID=x matches, DESKTOP_STARTUP_IDS=x does not, and an empty
// value still does.
bool IsVariable(const std::string& entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

}  // namespace

std::optional<std::vector<std::string>> LaunchArgv(const xdg::DesktopEntry& entry,
                                                   const std::string& entryFile,
                                                   std::string_view cmdLine,
                                                   const xdg::ProgramFinder& findProgram) {
    // LinuxBackend::Launch passes a blank entry when its lookup fails, so this test is also what
    // makes launching an unknown specifier fail.
    if (entry.program.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> argv = xdg::ExpandExec(entry, entryFile);
    if (argv.empty() || !xdg::SplitShellWords(cmdLine, argv)) {
        return std::nullopt;
    }
    if (entry.terminal) {
        std::vector<std::string> terminal;
        for (const auto& [program, option] : kTerminals) {
            std::string path = findProgram(program);
            if (!path.empty()) {
                // The path found is kept, not the bare name, because HeldLaunch runs argv[0] with
                // execve, which does not search PATH.
                terminal = {std::move(path), option};
                break;
            }
        }
        if (terminal.empty()) {
            return std::nullopt;
        }
        // With only konsole found, {/usr/bin/foo, a} becomes {konsole's path, -e, /usr/bin/foo,
        // a}. The front of argv is then the terminal, and that is the path Launch hands to the
        // focus helpers.
        argv.insert(argv.begin(), terminal.begin(), terminal.end());
    }
    return argv;
}

// Process 4321 at 987654 microseconds gives KorvexControl-4321-987654_TIME0.
std::string StartupIdWithoutFocus(long processId, long long monotonicMicroseconds) {
    return "KorvexControl-" + std::to_string(processId) + "-" +
           std::to_string(monotonicMicroseconds) + "_TIME0";
}

std::vector<std::string> LaunchEnvironment(std::vector<std::string> inherited,
                                           const std::string& startupId, bool passToken) {
    std::vector<std::string> environment;
    environment.reserve(inherited.size() + 1);
    std::string token;
    for (std::string& entry : inherited) {
        if (IsVariable(entry, kActivationToken)) {
            if (!passToken) {
                continue;
            }
            if (token.empty()) {
                // Copied before the entry is moved below; the + 1 skips the "=". The token's own
                // entry still goes on to the program.
                token = entry.substr(kActivationToken.size() + 1);
            }
        }
        // Every inherited identifier is dropped, duplicates too, so the result has at most one,
        // which PutEntry can later replace with a helper's.
        if (!IsVariable(entry, kStartupId)) {
            environment.push_back(std::move(entry));
        }
    }
    // GTK 3 and 4 present DESKTOP_STARTUP_ID as their activation token and
    // never read XDG_ACTIVATION_TOKEN.
    const std::string& id = startupId.empty() ? token : startupId;
    // Launch gives a startupId only without focus, when tokens were dropped above; with neither,
    // the variable is left out.
    if (!id.empty()) {
        environment.push_back(std::string(kStartupId) + "=" + id);
    }
    return environment;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> environment;
    // environ itself can be null, as after clearenv, and the result is then empty.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    return environment;
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
