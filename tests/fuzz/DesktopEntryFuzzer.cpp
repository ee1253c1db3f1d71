// Fuzzes the freedesktop text rules.  The first byte picks what the rest is:
// a desktop entry (parsed, then its Exec line expanded), a command line to
// split into words, an Exec line with a name and an icon to expand, or a PATH
// and XDG data list.  Programs are found by name, without touching files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xdg/DesktopEntry.h"
#include "xdg/SearchPaths.h"
#include "xdg/ShellWords.h"

namespace {

namespace xdg = oxbel::korvex::xdg;

constexpr char kProgram[] = "/fuzz/bin/prog";

void Check(bool condition) {
    if (!condition) {
        abort();
    }
}

// "prog" and "tryprog" are found, in the PATH folder or named absolutely.
std::string FindProgram(const std::string& program) {
    for (const char* name : {"prog", "tryprog"}) {
        const std::string path = std::string("/fuzz/bin/") + name;
        if (program == name || program == path) {
            return path;
        }
    }
    return {};
}

// Splits at the first NUL byte.
std::string_view Take(std::string_view& text) {
    const std::size_t nul = text.find('\0');
    const std::string_view part = text.substr(0, nul);
    text.remove_prefix(nul == std::string_view::npos ? text.size() : nul + 1);
    return part;
}

void CheckExpansion(const xdg::DesktopEntry& entry) {
    const std::vector<std::string> argv = xdg::ExpandExec(entry, "/entry/app.desktop");
    Check(argv.empty() == entry.execWords.empty());
    Check(argv.empty() || argv[0] == entry.program);
}

bool AllAbsolute(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (folder.empty() || folder[0] != '/') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            xdg::DesktopEntry entry;
            if (xdg::ParseDesktopEntry(text, FindProgram, xdg::EntryKeys::kLaunch, entry)) {
                Check(entry.execWords.empty() == entry.program.empty());
                CheckExpansion(entry);
            }
            break;
        }
        case 1: {
            std::vector<std::string> words;
            xdg::SplitShellWords(text, words);
            break;
        }
        case 2: {
            xdg::DesktopEntry entry;
            const std::string_view exec = Take(text);
            entry.name = std::string(Take(text));
            entry.icon = std::string(text);
            if (xdg::SplitShellWords(exec, entry.execWords) && !entry.execWords.empty()) {
                entry.program = kProgram;
            }
            entry.execWords.resize(entry.program.empty() ? 0 : entry.execWords.size());
            CheckExpansion(entry);
            break;
        }
        default: {
            const std::string path(Take(text));
            const std::string catalog(Take(text));
            const std::string home(Take(text));
            const std::string dataHome(Take(text));
            const std::string dataDirs(text);
            Check(AllAbsolute(xdg::ProgramFolders(path.c_str())));
            const std::vector<std::string> folders = xdg::ApplicationFolders(
                catalog.c_str(), home.c_str(), dataHome.c_str(), dataDirs.c_str());
            Check(AllAbsolute(folders));
            // Joined with exactly one "/".
            constexpr std::string_view kApplications = "/applications";
            for (const std::string& folder : folders) {
                const std::size_t at = folder.size() - kApplications.size();
                Check(folder.size() >= kApplications.size() && folder.substr(at) == kApplications &&
                      (at == 0 || folder[at - 1] != '/'));
            }
            break;
        }
    }
    return 0;
}
