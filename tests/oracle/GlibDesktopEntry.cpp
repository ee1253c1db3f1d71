// The GLib oracle: the library's desktop-entry reading as it was built on
// GKeyFile and g_shell_parse_argv, with X-Snap-Exec bounded as Exec is.
#include "GlibDesktopEntry.h"

#include <glib.h>

#include <memory>

namespace oxbel {
namespace korvex {
namespace oracle {
namespace {

constexpr const char* kDesktopGroup = "Desktop Entry";

// Dropping the one reference GlibParseDesktopEntry holds frees the key file, so its early returns
// need no cleanup of their own.
struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};

// Takes ownership of a string GLib allocated: copies it, then frees it. Null becomes an empty
// string, so callers cannot tell a missing value from an empty one.
std::string TakeString(gchar* value) {
    std::string result = value != nullptr ? value : "";
    g_free(value);
    return result;
}

}  // namespace

bool GlibSplitExecWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    gchar** argv = nullptr;
    // GLib reports a line with no words, such as one of blanks, as an error, so success means at
    // least one word. GlibParseDesktopEntry relies on this when it takes the front word.
    if (!g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
        return false;
    }
    for (gchar** word = argv; *word != nullptr; ++word) {
        words.emplace_back(*word);
    }
    g_strfreev(argv);
    return true;
}

std::vector<std::string> GlibLanguageNames() {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    return names;
}

bool GlibParseDesktopEntry(std::string_view text, const xdg::ProgramFinder& findProgram,
                           xdg::EntryKeys keys, xdg::DesktopEntry& entry) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                   nullptr)) {
        return false;
    }
    GKeyFile* keyFile = file.get();
    // The desktop group must come first in the file; having it after another group is not enough.
    if (TakeString(g_key_file_get_start_group(keyFile)) != kDesktopGroup) {
        return false;
    }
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
    if (get("Type") != "Application") {
        return false;
    }
    const std::string tryExec = get("TryExec");
    if (!tryExec.empty() && findProgram(tryExec).empty()) {
        return false;
    }
    // A refusal above this line leaves the caller's entry as it was; one below may leave it partly
    // filled, so entry counts only when the result is true.
    entry = xdg::DesktopEntry();
    const std::string exec = get("Exec");
    // The bound applies to the value after GLib has undone its escapes: "\s" in the file is two
    // bytes there but one here.
    if (exec.size() > xdg::kMaxExecBytes) {
        return false;
    }
    // A missing or empty Exec does not refuse the entry; program and execWords just stay empty.
    if (!exec.empty()) {
        if (!GlibSplitExecWords(exec, entry.execWords)) {
            return false;
        }
        entry.program = findProgram(entry.execWords.front());
        if (entry.program.empty()) {
            return false;
        }
    }
    if (getBoolean("Hidden")) {
        return false;
    }
    // With any other set of keys the fields below keep their defaults.
    if (keys == xdg::EntryKeys::kLaunch) {
        // A null locale makes GLib choose the translation by the process's own language names.
        entry.name = TakeString(
            g_key_file_get_locale_string(keyFile, kDesktopGroup, "Name", nullptr, nullptr));
        entry.icon = get("Icon");
        entry.workingFolder = get("Path");
        entry.terminal = getBoolean("Terminal");
        entry.flatpakId = get("X-Flatpak");
        entry.snapInstanceName = get("X-SnapInstanceName");
        const std::string snapExec = get("X-Snap-Exec");
        // Unlike Exec, an X-Snap-Exec that is too long or does not split leaves its words empty
        // and the entry still accepted.
        if (!snapExec.empty() && snapExec.size() <= xdg::kMaxExecBytes) {
            GlibSplitExecWords(snapExec, entry.snapExecWords);
        }
        entry.startupWmClass = get("StartupWMClass");
    }
    return true;
}

}  // namespace oracle
}  // namespace korvex
}  // namespace oxbel
