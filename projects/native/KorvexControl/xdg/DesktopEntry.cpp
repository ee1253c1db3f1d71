// Desktop-entry parsing and Exec expansion.  Uses xdg/'s key-file and Exec
// rules and the standard library only: no file, process or environment access.
#include "DesktopEntry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "ExecWords.h"
#include "KeyFile.h"
#include "Utf8.h"

namespace oxbel {
namespace korvex {
namespace xdg {
namespace {

constexpr std::string_view kDesktopGroup = "Desktop Entry";
constexpr std::string_view kName = "Name";

// Field codes that stand for files or URLs, or that are deprecated: a launch
// without files drops them.
bool IsDroppedCode(char code) {
    return code != '\0' && std::strchr("fFuUdDnNvm", code) != nullptr;
}

// Whether the group has a translated Name, whatever its language.
bool HasTranslatedName(const KeyFileGroup& group) {
    return std::any_of(group.keys.begin(), group.keys.end(), [](const KeyValue& pair) {
        return pair.key.size() > kName.size() + 1 && pair.key.substr(0, kName.size()) == kName &&
               pair.key[kName.size()] == '[';
    });
}

// The keys that decide whether the list offers an entry, and its program.
constexpr std::string_view kOfferKeys[] = {"Type", "TryExec", "Exec", "Hidden"};
enum OfferKey { kType, kTryExec, kExec, kHidden, kOfferKeyCount };
using OfferValues = std::optional<std::string_view>[kOfferKeyCount];

// A value as g_key_file_get_string gives it, empty where it gives none.
std::string StringOf(const std::optional<std::string_view>& value) {
    return value ? KeyFileString(*value).value_or(std::string()) : std::string();
}

// Whether a value reads as text, which has no escapes and is ASCII: a value
// without escapes is then text itself, and UTF-8.
bool StringIs(const std::optional<std::string_view>& value, std::string_view text) {
    if (!value) {
        return false;
    }
    if (value->find('\\') == std::string_view::npos) {
        return *value == text;
    }
    const std::optional<std::string> string = KeyFileString(*value);
    return string && *string == text;
}

// Whether the list offers the entry whose group gives these values; fills
// the entry's program and Exec words.
bool Offer(const OfferValues& values, const ProgramFinder& findProgram, DesktopEntry& entry) {
    // The cheapest tests come first: most entries the list rejects fail on one.
    if (!StringIs(values[kType], "Application")) {
        return false;
    }
    const std::string tryExec = StringOf(values[kTryExec]);
    if (!tryExec.empty() && findProgram(tryExec).empty()) {
        return false;
    }
    entry = DesktopEntry();
    // Exec as a view of the file where it has no escapes.
    std::string unescaped;
    std::string_view exec;
    if (values[kExec] && values[kExec]->find('\\') == std::string_view::npos) {
        exec = IsValidUtf8(*values[kExec]) ? *values[kExec] : std::string_view();
    } else {
        unescaped = StringOf(values[kExec]);
        exec = unescaped;
    }
    if (exec.size() > kMaxExecBytes) {
        return false;
    }
    if (!exec.empty()) {
        if (!SplitExecWords(exec, entry.execWords)) {
            return false;
        }
        entry.program = findProgram(entry.execWords.front());
        if (entry.program.empty()) {
            return false;
        }
    }
    return !(values[kHidden] && KeyFileBoolean(*values[kHidden]));
}

}  // namespace

bool ParseDesktopEntry(std::string_view text, const ProgramFinder& findProgram, EntryKeys keys,
                       const LanguageSource& languages, DesktopEntry& entry) {
    OfferValues values;
    std::string_view startGroup;
    if (keys == EntryKeys::kOffer) {
        // Only the deciding keys are kept.
        return ReadKeyFileValues(text, kDesktopGroup, kOfferKeys, kOfferKeyCount, startGroup,
                                 values) &&
               startGroup == kDesktopGroup && Offer(values, findProgram, entry);
    }
    KeyFileGroup group;
    if (!ReadKeyFile(text, kDesktopGroup, group) || group.startGroup != kDesktopGroup) {
        return false;
    }
    for (std::size_t i = 0; i < kOfferKeyCount; ++i) {
        values[i] = FindKey(group, kOfferKeys[i]);
    }
    if (!Offer(values, findProgram, entry)) {
        return false;
    }
    // A value that is not UTF-8 counts as missing, as g_key_file_get_string
    // gives none.
    const auto getString = [&](std::string_view key) -> std::optional<std::string> {
        const std::optional<std::string_view> value = FindKey(group, key);
        return value ? KeyFileString(*value) : std::nullopt;
    };
    const auto get = [&](std::string_view key) { return getString(key).value_or(std::string()); };
    const auto getBoolean = [&](std::string_view key) {
        const std::optional<std::string_view> value = FindKey(group, key);
        return value && KeyFileBoolean(*value);
    };
    std::optional<std::string> name;
    if (languages && HasTranslatedName(group)) {
        for (const std::string& language : languages()) {
            name = getString(std::string(kName) + "[" + language + "]");
            if (name) {
                break;
            }
        }
    }
    entry.name = name ? std::move(*name) : get(kName);
    entry.icon = get("Icon");
    entry.workingFolder = get("Path");
    entry.terminal = getBoolean("Terminal");
    entry.flatpakId = get("X-Flatpak");
    entry.snapInstanceName = get("X-SnapInstanceName");
    // A line that does not split, or is past the bound, names no command;
    // the entry stays offered.
    const std::string snapExec = get("X-Snap-Exec");
    if (!snapExec.empty() && snapExec.size() <= kMaxExecBytes) {
        SplitExecWords(snapExec, entry.snapExecWords);
    }
    entry.startupWmClass = get("StartupWMClass");
    return true;
}

bool ParseDesktopEntry(std::string_view text, const ProgramFinder& findProgram, EntryKeys keys,
                       DesktopEntry& entry) {
    return ParseDesktopEntry(text, findProgram, keys, LanguageSource(), entry);
}

std::vector<std::string> ExpandExec(const DesktopEntry& entry, const std::string& entryFile) {
    std::vector<std::string> argv;
    if (entry.execWords.empty()) {
        return argv;
    }
    argv.push_back(entry.program);
    std::size_t total = entry.program.size();
    // Appends to a word within the bounds; false past them.
    const auto append = [&](std::string& word, std::string_view text) {
        if (word.size() + text.size() > kMaxLaunchWordBytes ||
            total + text.size() > kMaxLaunchBytes) {
            return false;
        }
        word += text;
        total += text.size();
        return true;
    };
    for (std::size_t i = 1; i < entry.execWords.size(); ++i) {
        const std::string& word = entry.execWords[i];
        if (word == "%i") {
            if (!entry.icon.empty()) {
                std::string icon;
                if (!append(icon, entry.icon)) {
                    return {};
                }
                argv.emplace_back("--icon");
                argv.push_back(std::move(icon));
            }
            continue;
        }
        std::string expanded;
        // A word made only of dropped codes goes; a quoted empty word stays.
        bool onlyDropped = !word.empty();
        for (std::size_t at = 0; at < word.size(); ++at) {
            std::string_view part;
            if (word[at] != '%' || at + 1 == word.size()) {
                part = std::string_view(word).substr(at, 1);
                onlyDropped = false;
            } else {
                onlyDropped = onlyDropped && IsDroppedCode(word[at + 1]);
                switch (word[++at]) {
                    case '%':
                        part = "%";
                        break;
                    case 'c':
                        part = entry.name;
                        break;
                    case 'k':
                        part = entryFile;
                        break;
                    default:
                        break;  // files, URLs, an icon inside a word, unknown codes
                }
            }
            if (!append(expanded, part)) {
                return {};
            }
        }
        if (!onlyDropped) {
            argv.push_back(std::move(expanded));
        }
    }
    return argv;
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
