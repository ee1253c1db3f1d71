// The XDG data folders and the program folders, from the values given (the
// caller reads the environment), and the joining of paths.  Uses the standard
// library only: no file, process or environment access.
#ifndef OXBEL_KORVEX_XDG_SEARCHPATHS_H
#define OXBEL_KORVEX_XDG_SEARCHPATHS_H

#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace xdg {

// The folder and the name with exactly one "/" between them, however many
// the folder ends with.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folders searched for programs: the absolute entries of PATH, in order,
// or /usr/local/bin:/usr/bin:/bin when PATH is unset (null).  Empty, "." and
// relative entries are dropped: the current folder is never searched.
std::vector<std::string> ProgramFolders(const char* path);

// The applications folders, highest priority first.  An empty catalog means
// $XDG_DATA_HOME (default $HOME/.local/share, only when HOME is absolute) then
// each $XDG_DATA_DIRS entry (default /usr/local/share:/usr/share); otherwise
// the catalog is the colon-separated list of data folders.  Empty and relative
// entries are skipped, and an empty value counts as unset (null).
std::vector<std::string> ApplicationFolders(const char* catalog, const char* home,
                                            const char* dataHome, const char* dataDirs);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_SEARCHPATHS_H
