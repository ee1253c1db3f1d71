// The process's language names.  Uses xdg/, getenv, EntryFiles' file reading
// and the standard library.
#include "ProcessLanguages.h"

#include <cstddef>
#include <cstdlib>

#include "EntryFiles.h"
#include "xdg/LanguageNames.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Debian's alias file is 3 KiB; a larger one gives no aliases.
constexpr std::size_t kMaxAliasFileBytes = std::size_t{256} * 1024;

}  // namespace

std::vector<std::string> ProcessLanguageNames() {
    xdg::LocaleVariables variables;
    variables.language = std::getenv("LANGUAGE");
    variables.lcAll = std::getenv("LC_ALL");
    variables.lcMessages = std::getenv("LC_MESSAGES");
    variables.lang = std::getenv("LANG");
    std::string aliases;
    ReadRegularFile(xdg::kLocaleAliasFile, kMaxAliasFileBytes, aliases);
    return xdg::LanguageNames(variables, aliases);
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
