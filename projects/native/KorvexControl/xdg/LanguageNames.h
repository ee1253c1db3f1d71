// The language names for which translated keys are looked up, as GLib's
// g_get_language_names gives them.  Uses the standard library only: no file,
// process or environment access (the caller gives the variables' values and
// the locale alias file's text).
#ifndef OXBEL_KORVEX_XDG_LANGUAGENAMES_H
#define OXBEL_KORVEX_XDG_LANGUAGENAMES_H

#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace xdg {

// Where glibc and GLib read the locale aliases ("french fr_FR.ISO-8859-1").
constexpr const char* kLocaleAliasFile = "/usr/share/locale/locale.alias";

// The values the language names come from, each null when unset.
struct LocaleVariables {
    const char* language = nullptr;    // LANGUAGE
    const char* lcAll = nullptr;       // LC_ALL
    const char* lcMessages = nullptr;  // LC_MESSAGES
    const char* lang = nullptr;        // LANG
};

// The first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES and LANG (else "C"),
// split at ":"; each name replaced by its alias (to 31 levels), then followed
// by its variants without modifier, codeset and territory, most specific
// first ("en_GB.UTF-8@euro" ... "en"); "C" last.  aliases is the alias file's
// text, read as GLib reads it: lines of up to 255 bytes, "#" comments, the
// first column ending at a blank or ":", the first line of a name deciding.
std::vector<std::string> LanguageNames(const LocaleVariables& variables, std::string_view aliases);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_LANGUAGENAMES_H
