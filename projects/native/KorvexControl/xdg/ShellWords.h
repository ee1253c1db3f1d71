// The splitting of a launch's command line into words.  Uses the standard
// library only: no file, process or environment access.
#ifndef OXBEL_KORVEX_XDG_SHELLWORDS_H
#define OXBEL_KORVEX_XDG_SHELLWORDS_H

#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace xdg {

// Appends the words of text, split as a POSIX shell splits them, without
// expanding anything: blanks separate words; single quotes, double quotes and
// backslashes quote; a backslash-newline joins lines; "#" is an ordinary
// character.  False for an unbalanced quote or a trailing backslash.
//
// Not g_shell_parse_argv, which Exec lines go through as GIO's do: it takes a
// "#" that starts a word for a comment, dropping the rest of the line, and
// fails on a line without words, where a command line may well be blank.
bool SplitShellWords(std::string_view text, std::vector<std::string>& words);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_SHELLWORDS_H
