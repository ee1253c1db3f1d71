// What a command line run through env(1) runs: the program after env's
// options and NAME=VALUE assignments.  A pure function on words; the standard
// library only.
#ifndef OXBEL_KORVEX_LINUX_ENVCOMMAND_H
#define OXBEL_KORVEX_LINUX_ENVCOMMAND_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

struct EnvCommand {
    std::string program;  // the word env runs, as given
    // The PATH that env looks the program up in when it changes it: the last
    // PATH= assignment, or execvp's default once -i or -u PATH removed it.
    std::optional<std::string> path;
    std::optional<std::string> folder;  // the folder -C changes to, the last one given
};

// words[0] is env itself.  Nothing when env would run no program (no word
// after the assignments) or when its options are not understood (-S, which
// splits a string into more words, and unknown ones).
std::optional<EnvCommand> ParseEnvCommand(const std::vector<std::string>& words);

// The paths that env, started in workingFolder, tries for its program, in
// execvp's order, once it has changed to -C's folder (taken against
// workingFolder): a program with a "/" at that one path, taken against -C's
// folder; any other name in each folder of the PATH env sets (an empty entry
// is the current folder, a relative one is taken against it), else in
// programFolders.  An empty workingFolder is the caller's current folder: the
// paths then stay relative to it.
std::vector<std::string> EnvProgramPaths(const EnvCommand& command, std::string_view workingFolder,
                                         const std::vector<std::string>& programFolders);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_ENVCOMMAND_H
