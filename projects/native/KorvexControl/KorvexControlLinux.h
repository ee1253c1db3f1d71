// The pieces of the Linux control library that work on text and folders, kept
// apart from the controller so that tests and fuzzers reach them directly.
#ifndef OXBEL_KORVEX_LINUX_KORVEXCONTROLLINUX_H
#define OXBEL_KORVEX_LINUX_KORVEXCONTROLLINUX_H

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

// The folders searched for programs: the absolute entries of PATH, in order,
// or /usr/local/bin:/usr/bin:/bin when PATH is unset.  Empty, "." and relative
// entries are dropped: the current directory is never searched.
std::vector<std::string> ProgramFolders(const char* path);

// The applications folders, highest priority first.  An empty catalog means
// $XDG_DATA_HOME (default ~/.local/share) then each $XDG_DATA_DIRS entry
// (default /usr/local/share:/usr/share); otherwise the catalog is the list of
// data folders.  Empty and relative entries are skipped, and an empty variable
// counts as unset.
std::vector<std::string> ApplicationFolders(const char* catalog, const char* home,
                                            const char* dataHome, const char* dataDirs);

// The absolute path of an executable program, or empty.  A name with a "/" is
// taken as it is when absolute and is missing when relative; any other name is
// looked up in the folders.
std::string FindProgram(const std::string& program, const std::vector<std::string>& folders);

// Splits text into words as a POSIX shell does, without expanding anything:
// blanks separate words, single and double quotes and backslashes quote, and
// "#" is an ordinary character.  False for an unbalanced quote or a trailing
// backslash.
bool SplitWords(std::string_view text, std::vector<std::string>& words);

// What the library knows of one desktop entry.
struct DesktopEntry {
    std::string program;                 // absolute path of Exec's program; empty without Exec
    std::vector<std::string> execWords;  // Exec split into words, quotes undone
    std::string name;                    // Name for the current locale
    std::string icon;
    std::string workingFolder;  // Path
    bool terminal = false;
};

// Parses a desktop entry.  True when the entry is one that the list offers: a
// [Desktop Entry] of Type Application, not Hidden, whose TryExec and Exec
// programs are found in the folders and whose Exec splits into words.
bool ParseDesktopEntry(std::string_view data, const std::vector<std::string>& folders,
                       DesktopEntry& entry);

// The entry's Exec words with the program replaced by its absolute path and the
// field codes expanded for a launch without files or URLs; entryFile is %k.
std::vector<std::string> ExpandExec(const DesktopEntry& entry, const std::string& entryFile);

// Reads a regular file whole; false for anything else (a FIFO, a device, a
// folder) or when it cannot be read.  Never blocks on a FIFO.
bool ReadRegularFile(const std::string& path, std::string& data);

// The desktop-file ID that a specifier names, looked up in one applications
// folder: the path of the file that decides it there (which may be invalid),
// or empty.  A "-" of the specifier stands for "/" only where that subfolder
// exists.
std::string FindEntryFile(const std::string& folder, std::string_view specifier);

// Every desktop-file ID of one applications folder (suffix ".desktop"
// included), each with the file that decides it, in byte order of the IDs.
std::vector<std::pair<std::string, std::string>> ListEntryFiles(const std::string& folder);

// The other processes that run a program, given by its real path: as their
// executable, or as the first or second word of their command line (a script
// run by an interpreter), compared after resolving symlinks.  Zombies do not count.
std::vector<pid_t> ProcessesRunning(const std::string& program);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_KORVEXCONTROLLINUX_H
