// The process's language names for translated keys: LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, with the system's locale aliases.  Uses xdg/, the
// environment, file reading (EntryFiles) and the standard library.
#ifndef OXBEL_KORVEX_LINUX_PROCESSLANGUAGES_H
#define OXBEL_KORVEX_LINUX_PROCESSLANGUAGES_H

#include <string>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

// The names as g_get_language_names gives them now (xdg::LanguageNames), the
// aliases read from xdg::kLocaleAliasFile.
std::vector<std::string> ProcessLanguageNames();

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_PROCESSLANGUAGES_H
