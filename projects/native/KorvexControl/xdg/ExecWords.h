// The splitting of an Exec line into words, as GIO splits it with GLib's
// g_shell_parse_argv.  Uses the standard library only: no file, process or
// environment access.
#ifndef OXBEL_KORVEX_XDG_EXECWORDS_H
#define OXBEL_KORVEX_XDG_EXECWORDS_H

#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace xdg {

// Splits line (read as a C string: up to its first NUL) into words with their
// quotes undone, as g_shell_parse_argv does: blanks (space, tab) and newlines
// separate words; a backslash quotes the next character (a backslash-newline
// is nothing); single quotes quote everything; in double quotes a backslash
// quotes only $ ` " \ and newline; a "#" at the start or after a space or
// newline starts a comment, to the end of the line.  False for an unbalanced
// quote, a trailing backslash, or a line without words; words is then empty.
bool SplitExecWords(std::string_view line, std::vector<std::string>& words);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_EXECWORDS_H
