// The library's desktop-entry reader against GLib's, on the same bytes: fails
// on any difference in what the list, the path and the launch would decide
// (tests/oracle).  The first byte picks what the rest is: an entry file; the
// rest of an entry after its group and Type lines; an Exec line for
// g_shell_parse_argv; a LANGUAGE value for g_get_language_names.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "GlibDesktopEntry.h"
#include "SameAnswers.h"
#include "xdg/ExecWords.h"
#include "xdg/LanguageNames.h"

namespace {

namespace xdg = oxbel::korvex::xdg;
namespace oracle = oxbel::korvex::oracle;

// Every part of a locale, an alias (Debian's file maps "deutsch") and an
// empty name, so that each variant and lookup counts.
constexpr const char* kLanguage = "de_DE.UTF-8@euro:deutsch::fr";

std::string aliases;
std::vector<std::string> languages;

std::vector<std::string> OurLanguages(const char* language) {
    xdg::LocaleVariables variables;
    variables.language = language;
    return xdg::LanguageNames(variables, aliases);
}

[[noreturn]] void Differ(const std::string& what) {
    std::fprintf(stderr, "the readers differ: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::ifstream file(xdg::kLocaleAliasFile, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    aliases = text.str();
    languages = OurLanguages(kLanguage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
        case 1: {
            setenv("LANGUAGE", kLanguage, 1);
            const std::string entry =
                (data[0] % 4 == 1 ? "[Desktop Entry]\nType=Application\n" : "") + std::string(text);
            const std::string differences = oracle::CompareWithGlib(entry, languages);
            if (!differences.empty()) {
                Differ(differences);
            }
            break;
        }
        case 2: {
            const std::string line(text.substr(0, text.find('\0')));
            std::vector<std::string> ours;
            std::vector<std::string> glib;
            if (xdg::SplitExecWords(text, ours) != oracle::GlibSplitExecWords(line, glib) ||
                ours != glib) {
                Differ("Exec words of '" + line + "'");
            }
            break;
        }
        default: {
            const std::string language(text.substr(0, text.find('\0')));
            setenv("LANGUAGE", language.c_str(), 1);
            unsetenv("LC_ALL");
            unsetenv("LC_MESSAGES");
            unsetenv("LANG");
            if (OurLanguages(language.c_str()) != oracle::GlibLanguageNames()) {
                Differ("language names of '" + language + "'");
            }
            break;
        }
    }
    return 0;
}
