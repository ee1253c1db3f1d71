// What a command line run through env(1) runs: the program after env's
// options and NAME=VALUE assignments.  A pure function on words; the standard
// library only.
#ifndef OXBEL_KORVEX_LINUX_ENVCOMMAND_H
#define OXBEL_KORVEX_LINUX_ENVCOMMAND_H

#include <optional>
#include <string>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

struct EnvCommand {
    std::string program;  // the word env runs, as given
    // The PATH that env looks the program up in when it changes it: the last
    // PATH= assignment, or execvp's default once -i or -u PATH removed it.
    std::optional<std::string> path;
};

// words[0] is env itself.  Nothing when env would run no program (no word
// after the assignments) or when its options are not understood (-S, which
// splits a string into more words, and unknown ones).
std::optional<EnvCommand> ParseEnvCommand(const std::vector<std::string>& words);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_ENVCOMMAND_H
