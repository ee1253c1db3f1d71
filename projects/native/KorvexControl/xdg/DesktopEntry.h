// What one desktop entry says, read from its text; whether the list offers it;
// and its Exec line expanded for a launch.  Uses GLib's key-file and shell
// parsers, which work on text, and the standard library: no POSIX headers, no
// file, process or environment access (programs are found through the
// ProgramFinder the caller gives).
#ifndef OXBEL_KORVEX_XDG_DESKTOPENTRY_H
#define OXBEL_KORVEX_XDG_DESKTOPENTRY_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace xdg {

constexpr std::string_view kDesktopSuffix = ".desktop";

// An Exec longer than this makes no entry: GLib's shell parser spends some 180
// bytes per byte of it.  Real Exec lines are well under 1 KiB.
constexpr std::size_t kMaxExecBytes = std::size_t{32} * 1024;

// The absolute path of a program named by an entry, or empty when it is missing.
using ProgramFinder = std::function<std::string(const std::string&)>;

// What the library knows of one desktop entry.
struct DesktopEntry {
    std::string program;                 // absolute path of Exec's program; empty without Exec
    std::vector<std::string> execWords;  // Exec split into words, quotes undone
    std::string name;                    // Name, translated as GLib's key-file parser picks
    std::string icon;
    std::string workingFolder;  // Path
    bool terminal = false;
    std::string flatpakId;                   // X-Flatpak: the Flatpak application it runs
    std::string snapInstanceName;            // X-SnapInstanceName: the snap it runs
    std::vector<std::string> snapExecWords;  // X-Snap-Exec split into words: the snap's command
    std::string startupWmClass;              // StartupWMClass: the class of the program's windows
};

// Which keys a parse reads: those that decide whether the entry is offered
// (and its program), or also those that a launch, the display name and the
// search for its running processes use.
enum class EntryKeys { kOffer, kLaunch };

// Parses a desktop entry.  True when the list offers it: its first group is
// [Desktop Entry], of Type Application, not Hidden, whose TryExec and Exec
// programs are found and whose Exec, of at most kMaxExecBytes, splits into
// words (an entry without Exec is offered, without a program).  NoDisplay,
// OnlyShowIn and NotShowIn do not matter.  Of a false answer, entry holds
// nothing of use.
//
// The translation of Name follows the process's language names
// (g_get_language_names), which GLib's parser reads itself.
bool ParseDesktopEntry(std::string_view text, const ProgramFinder& findProgram, EntryKeys keys,
                       DesktopEntry& entry);

// The entry's Exec words with the program replaced by its absolute path and the
// field codes expanded for a launch without files or URLs: %f %F %u %U (and the
// deprecated %d %D %n %N %v %m) dropped, %i as "--icon ICON" (nothing without
// an icon), %c the name, %k entryFile, %% a per-cent sign.  Empty without Exec.
std::vector<std::string> ExpandExec(const DesktopEntry& entry, const std::string& entryFile);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_DESKTOPENTRY_H
