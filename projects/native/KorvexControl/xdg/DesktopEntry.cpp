// Desktop-entry parsing and Exec expansion.  Uses GLib's key-file and shell
// parsers and the standard library only: no file, process or environment access.
#include "DesktopEntry.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <utility>

namespace oxbel {
namespace korvex {
namespace xdg {
namespace {

constexpr const char* kDesktopGroup = "Desktop Entry";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};

std::string TakeString(gchar* value) {
    std::string result = value != nullptr ? value : "";
    g_free(value);
    return result;
}

// Field codes that stand for files or URLs, or that are deprecated: a launch
// without files drops them.
bool IsDroppedCode(char code) {
    return code != '\0' && std::strchr("fFuUdDnNvm", code) != nullptr;
}

}  // namespace

bool ParseDesktopEntry(std::string_view text, const ProgramFinder& findProgram, EntryKeys keys,
                       DesktopEntry& entry) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                   nullptr)) {
        return false;
    }
    GKeyFile* keyFile = file.get();
    if (TakeString(g_key_file_get_start_group(keyFile)) != kDesktopGroup) {
        return false;
    }
    // GLib formats an error message for a missing key even when no error is
    // asked for: look for optional keys first.
    const auto has = [&](const char* key) {
        return g_key_file_has_key(keyFile, kDesktopGroup, key, nullptr) != FALSE;
    };
    const auto get = [&](const char* key) {
        return has(key) ? TakeString(g_key_file_get_string(keyFile, kDesktopGroup, key, nullptr))
                        : std::string();
    };
    const auto getBoolean = [&](const char* key) {
        return has(key) && g_key_file_get_boolean(keyFile, kDesktopGroup, key, nullptr);
    };
    // The cheapest tests come first: most entries the list rejects fail on one.
    if (get("Type") != "Application") {
        return false;
    }
    const std::string tryExec = get("TryExec");
    if (!tryExec.empty() && findProgram(tryExec).empty()) {
        return false;
    }
    entry = DesktopEntry();
    const std::string exec = get("Exec");
    if (exec.size() > kMaxExecBytes) {
        return false;
    }
    if (!exec.empty()) {
        gchar** argv = nullptr;
        if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) {
            return false;
        }
        for (gchar** word = argv; *word != nullptr; ++word) {
            entry.execWords.emplace_back(*word);
        }
        g_strfreev(argv);
        entry.program = findProgram(entry.execWords.front());
        if (entry.program.empty()) {
            return false;
        }
    }
    if (getBoolean("Hidden")) {
        return false;
    }
    if (keys == EntryKeys::kLaunch) {
        entry.name = TakeString(
            g_key_file_get_locale_string(keyFile, kDesktopGroup, "Name", nullptr, nullptr));
        entry.icon = get("Icon");
        entry.workingFolder = get("Path");
        entry.terminal = getBoolean("Terminal");
        entry.flatpakId = get("X-Flatpak");
        entry.snapInstanceName = get("X-SnapInstanceName");
        const std::string snapExec = get("X-Snap-Exec");
        gchar** words = nullptr;
        // A line that does not split names no command; the entry stays offered.
        if (!snapExec.empty() && g_shell_parse_argv(snapExec.c_str(), nullptr, &words, nullptr)) {
            for (gchar** word = words; *word != nullptr; ++word) {
                entry.snapExecWords.emplace_back(*word);
            }
            g_strfreev(words);
        }
        entry.startupWmClass = get("StartupWMClass");
    }
    return true;
}

std::vector<std::string> ExpandExec(const DesktopEntry& entry, const std::string& entryFile) {
    std::vector<std::string> argv;
    if (entry.execWords.empty()) {
        return argv;
    }
    argv.push_back(entry.program);
    for (std::size_t i = 1; i < entry.execWords.size(); ++i) {
        const std::string& word = entry.execWords[i];
        if (word == "%i") {
            if (!entry.icon.empty()) {
                argv.emplace_back("--icon");
                argv.push_back(entry.icon);
            }
            continue;
        }
        std::string expanded;
        // A word made only of dropped codes goes; a quoted empty word stays.
        bool onlyDropped = !word.empty();
        for (std::size_t at = 0; at < word.size(); ++at) {
            if (word[at] != '%' || at + 1 == word.size()) {
                expanded += word[at];
                onlyDropped = false;
                continue;
            }
            onlyDropped = onlyDropped && IsDroppedCode(word[at + 1]);
            switch (word[++at]) {
                case '%':
                    expanded += '%';
                    break;
                case 'c':
                    expanded += entry.name;
                    break;
                case 'k':
                    expanded += entryFile;
                    break;
                default:
                    break;  // files, URLs, an icon inside a word, unknown codes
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
