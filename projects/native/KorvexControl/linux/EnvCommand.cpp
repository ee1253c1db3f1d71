// env(1)'s command line, as GNU coreutils' env reads it.  The standard library
// only.
#include "EnvCommand.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// glibc's execvp searches this when PATH is unset (confstr's _CS_PATH).
constexpr const char* kDefaultPath = "/bin:/usr/bin";

constexpr std::string_view kPathAssignment = "PATH=";

struct Options {
    bool clearsPath = false;
    std::optional<std::string> folder;  // -C's, the last one given
    std::size_t next = 1;               // the first word after the options
};

// The long options that change nothing here: flags, and the signal options
// with their optional "=SIGNALS".
bool IsIgnoredLongOption(std::string_view option) {
    constexpr std::string_view kFlags[] = {"--null", "--debug", "--list-signal-handling"};
    constexpr std::string_view kSignals[] = {"--default-signal", "--ignore-signal",
                                             "--block-signal"};
    return std::find(std::begin(kFlags), std::end(kFlags), option) != std::end(kFlags) ||
           std::any_of(std::begin(kSignals), std::end(kSignals), [&](std::string_view signals) {
               return option.substr(0, signals.size()) == signals &&
                      (option.size() == signals.size() || option[signals.size()] == '=');
           });
}

std::optional<Options> ReadOptions(const std::vector<std::string>& words) {
    Options options;
    std::size_t& at = options.next;
    while (at < words.size()) {
        const std::string_view word = words[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (word == "-") {  // the old spelling of -i
            options.clearsPath = true;
            ++at;
            continue;
        }
        if (word.size() < 2 || word[0] != '-') {
            break;
        }
        ++at;
        if (word[1] == '-') {
            if (word == "--ignore-environment") {
                options.clearsPath = true;
            } else if (word == "--unset" || word == "--chdir" || word == "--argv0") {
                if (at == words.size()) {
                    return std::nullopt;
                }
                options.clearsPath =
                    options.clearsPath || (word == "--unset" && words[at] == "PATH");
                if (word == "--chdir") {
                    options.folder = words[at];
                }
                ++at;
            } else if (word.substr(0, 8) == "--unset=") {
                options.clearsPath = options.clearsPath || word.substr(8) == "PATH";
            } else if (word.substr(0, 8) == "--chdir=") {
                options.folder = std::string(word.substr(8));
            } else if (word.substr(0, 8) != "--argv0=" && !IsIgnoredLongOption(word)) {
                return std::nullopt;  // --split-string, or unknown
            }
            continue;
        }
        // A cluster of short options: -iv, -uNAME, -u NAME.
        for (std::size_t i = 1; i < word.size(); ++i) {
            const char option = word[i];
            options.clearsPath = options.clearsPath || option == 'i';
            if (option == 'i' || option == '0' || option == 'v') {
                continue;
            }
            if (option != 'u' && option != 'C' && option != 'a') {
                return std::nullopt;  // -S, or unknown
            }
            // The rest of the word is the option's value, else the next word.
            std::string_view value = word.substr(i + 1);
            if (value.empty()) {
                if (at == words.size()) {
                    return std::nullopt;
                }
                value = words[at++];
            }
            options.clearsPath = options.clearsPath || (option == 'u' && value == "PATH");
            if (option == 'C') {
                options.folder = std::string(value);
            }
            break;
        }
    }
    return options;
}

}  // namespace

std::optional<EnvCommand> ParseEnvCommand(const std::vector<std::string>& words) {
    const std::optional<Options> options = ReadOptions(words);
    if (!options) {
        return std::nullopt;
    }
    EnvCommand command;
    command.folder = options->folder;
    if (options->clearsPath) {
        command.path = kDefaultPath;
    }
    std::size_t at = options->next;
    for (; at < words.size() && words[at].find('=') != std::string::npos; ++at) {
        if (words[at].compare(0, kPathAssignment.size(), kPathAssignment) == 0) {
            command.path = words[at].substr(kPathAssignment.size());
        }
    }
    if (at == words.size()) {
        return std::nullopt;
    }
    command.program = words[at];
    return command;
}

std::vector<std::string> EnvProgramPaths(const EnvCommand& command, std::string_view workingFolder,
                                         const std::vector<std::string>& programFolders) {
    // A relative name is taken against a folder, and stays relative against
    // the current folder (empty).
    const auto join = [](std::string_view folder, std::string_view name) {
        std::string path(name);
        if (!folder.empty() && (name.empty() || name.front() != '/')) {
            path = std::string(folder);
            if (path.back() != '/') {
                path += '/';
            }
            path += name;
        }
        return path;
    };
    const std::string folder =
        command.folder ? join(workingFolder, *command.folder) : std::string(workingFolder);
    if (command.program.find('/') != std::string::npos) {
        return {join(folder, command.program)};
    }
    std::vector<std::string> paths;
    if (!command.path) {
        for (const std::string& programFolder : programFolders) {
            paths.push_back(join(programFolder, command.program));
        }
        return paths;
    }
    // execvp: an empty entry is the current folder, which env's -C set.
    std::string_view rest = *command.path;
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        paths.push_back(join(entry.empty() ? folder : join(folder, entry), command.program));
        if (colon == std::string_view::npos) {
            return paths;
        }
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
