// Language names.  Uses the standard library only.  The rules follow GLib's
// gcharset.c (guess_category_value, read_aliases, unalias_lang,
// append_locale_variants).
#include "LanguageNames.h"

#include <cstddef>
#include <map>

namespace oxbel {
namespace korvex {
namespace xdg {
namespace {

// What fgets reads into GLib's 256-byte buffer: a line of at most 255 bytes.
constexpr std::size_t kAliasLineBytes = 255;
// unalias_lang follows an alias this many times, then gives up.
constexpr int kMaxAliasLevels = 31;

// g_ascii_isspace: a vertical tab is not a space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view Strip(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void ReadAliasLine(std::string_view line, std::map<std::string, std::string, std::less<>>& table) {
    line = Strip(line.substr(0, line.find('\0')));
    if (line.empty() || line[0] == '#') {
        return;
    }
    const std::size_t end = line.find_first_of(" \t:");
    if (end == std::string_view::npos) {
        return;  // one column
    }
    std::string_view alias = line.substr(end + 1);
    while (!alias.empty() && (alias[0] == ' ' || alias[0] == '\t')) {
        alias.remove_prefix(1);
    }
    alias = alias.substr(0, alias.find_first_of(" \t"));
    if (!alias.empty()) {
        table.emplace(line.substr(0, end), alias);  // the first line of a name decides
    }
}

std::map<std::string, std::string, std::less<>> ReadAliases(std::string_view text) {
    std::map<std::string, std::string, std::less<>> table;
    while (!text.empty()) {
        std::size_t length = text.find('\n');
        length = length == std::string_view::npos ? text.size() : length + 1;
        if (length > kAliasLineBytes) {
            length = kAliasLineBytes;
        }
        ReadAliasLine(text.substr(0, length), table);
        text.remove_prefix(length);
    }
    return table;
}

std::string Unalias(std::string name,
                    const std::map<std::string, std::string, std::less<>>& aliases) {
    for (int level = 0; level < kMaxAliasLevels; ++level) {
        const auto alias = aliases.find(name);
        if (alias == aliases.end() || alias->second == name) {
            break;
        }
        name = alias->second;
    }
    return name;
}

// language[_territory][.codeset][@modifier], each part found after the last.
void AppendVariants(const std::string& locale, std::vector<std::string>& names) {
    const std::size_t underscore = locale.find('_');
    const std::size_t dot = locale.find('.', underscore == std::string::npos ? 0 : underscore);
    const std::size_t from = dot != std::string::npos ? dot : underscore;
    const std::size_t at = locale.find('@', from == std::string::npos ? 0 : from);
    const std::size_t modifierStart = at == std::string::npos ? locale.size() : at;
    const std::size_t codesetStart = dot == std::string::npos ? modifierStart : dot;
    const std::size_t territoryStart = underscore == std::string::npos ? codesetStart : underscore;
    const std::string language = locale.substr(0, territoryStart);
    const std::string territory = locale.substr(territoryStart, codesetStart - territoryStart);
    const std::string codeset = locale.substr(codesetStart, modifierStart - codesetStart);
    const std::string modifier = locale.substr(modifierStart);
    constexpr unsigned kCodeset = 1;
    constexpr unsigned kTerritory = 2;
    constexpr unsigned kModifier = 4;
    const unsigned mask = (at != std::string::npos ? kModifier : 0) |
                          (dot != std::string::npos ? kCodeset : 0) |
                          (underscore != std::string::npos ? kTerritory : 0);
    for (unsigned j = 0; j <= mask; ++j) {
        const unsigned i = mask - j;
        if ((i & ~mask) == 0) {
            names.push_back(language + ((i & kTerritory) != 0 ? territory : "") +
                            ((i & kCodeset) != 0 ? codeset : "") +
                            ((i & kModifier) != 0 ? modifier : ""));
        }
    }
}

}  // namespace

std::vector<std::string> LanguageNames(const LocaleVariables& variables, std::string_view aliases) {
    const char* value = "C";
    for (const char* candidate :
         {variables.language, variables.lcAll, variables.lcMessages, variables.lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            value = candidate;
            break;
        }
    }
    const auto table = ReadAliases(aliases);
    std::vector<std::string> names;
    const std::string_view list(value);
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = list.find(':', start);
        AppendVariants(Unalias(std::string(list.substr(start, colon - start)), table), names);
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    names.emplace_back("C");
    return names;
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
