// GLib's reading of a desktop entry, the oracle of the library's own reader:
// the same answers through GKeyFile, g_shell_parse_argv and
// g_get_language_names, with the library's bounds.
#ifndef OXBEL_KORVEX_TESTS_GLIBDESKTOPENTRY_H
#define OXBEL_KORVEX_TESTS_GLIBDESKTOPENTRY_H

#include <string>
#include <string_view>
#include <vector>

#include "xdg/DesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace oracle {

// ParseDesktopEntry's answer from GLib; Name is translated for the process's
// language names (g_get_language_names).
bool GlibParseDesktopEntry(std::string_view text, const xdg::ProgramFinder& findProgram,
                           xdg::EntryKeys keys, xdg::DesktopEntry& entry);

// g_shell_parse_argv's words of line (up to its first NUL); false where it fails.
bool GlibSplitExecWords(const std::string& line, std::vector<std::string>& words);

// g_get_language_names().
std::vector<std::string> GlibLanguageNames();

}  // namespace oracle
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_TESTS_GLIBDESKTOPENTRY_H
