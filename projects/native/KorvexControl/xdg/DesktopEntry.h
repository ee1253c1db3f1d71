// What one desktop entry says, read from its text; whether the list offers it;
// and its Exec line expanded for a launch.  Uses xdg/'s key-file and Exec
// rules and the standard library: no file, process or environment access
// (programs are found through the ProgramFinder the caller gives, languages
// through the LanguageSource).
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

// An Exec longer than this makes no entry, and an X-Snap-Exec longer than this
// names no command: each is split into words, which cost several times the
// line.  Real Exec lines are well under 1 KiB.
constexpr std::size_t kMaxExecBytes = std::size_t{32} * 1024;

// An expanded launch line longer than this, in all, launches nothing: %c and
// %k repeat the name and the file's path once per code.  It is what Linux
// passes to a program at most (MAX_ARG_STRLEN, 128 KiB, per word; ARG_MAX
// from an 8 MiB stack, 2 MiB, in all).
constexpr std::size_t kMaxLaunchWordBytes = std::size_t{128} * 1024;
constexpr std::size_t kMaxLaunchBytes = std::size_t{2} * 1024 * 1024;

// The absolute path of a program named by an entry, or empty when it is missing.
using ProgramFinder = std::function<std::string(const std::string&)>;

// The process's language names, most wanted first (xdg/LanguageNames); asked
// for only by an entry with a translated Name.
using LanguageSource = std::function<std::vector<std::string>()>;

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

// Parses a desktop entry, as GKeyFile and g_shell_parse_argv read it
// (xdg/KeyFile, xdg/ExecWords).  True when the list offers it: the file
// loads, its first group is [Desktop Entry], of Type Application, not Hidden,
// whose TryExec and Exec programs are found and whose Exec, of at most
// kMaxExecBytes, splits into words (an entry without Exec is offered, without
// a program).  A key whose value is not UTF-8 counts as missing.  NoDisplay,
// OnlyShowIn and NotShowIn do not matter.  Of a false answer, entry holds
// nothing of use.
//
// Name is translated for the languages that languages gives, as
// g_key_file_get_locale_string picks: the first Name[LANGUAGE] found, else
// Name.  Without a source, the languages are those of the C locale.
bool ParseDesktopEntry(std::string_view text, const ProgramFinder& findProgram, EntryKeys keys,
                       const LanguageSource& languages, DesktopEntry& entry);
bool ParseDesktopEntry(std::string_view text, const ProgramFinder& findProgram, EntryKeys keys,
                       DesktopEntry& entry);

// The entry's Exec words with the program replaced by its absolute path and the
// field codes expanded for a launch without files or URLs: %f %F %u %U (and the
// deprecated %d %D %n %N %v %m) dropped, %i as "--icon ICON" (nothing without
// an icon), %c the name, %k entryFile, %% a per-cent sign.  Empty without Exec,
// and when a word would exceed kMaxLaunchWordBytes or all kMaxLaunchBytes.
std::vector<std::string> ExpandExec(const DesktopEntry& entry, const std::string& entryFile);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_DESKTOPENTRY_H
