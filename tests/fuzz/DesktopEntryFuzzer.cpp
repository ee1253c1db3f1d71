// Fuzzes the Linux library's text handling.  The first byte picks what the
// rest is: a desktop entry (parsed, then its Exec line expanded), a command
// line to split into words, an Exec line with a name and an icon to expand, or
// a PATH and XDG data list.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexControlLinux.h"

namespace {

namespace backend = oxbel::korvex::linux_backend;

std::string gFolder;
std::vector<std::string> gProgramFolders;

void Check(bool condition) {
    if (!condition) {
        abort();
    }
}

void RemoveFolder() {
    for (const char* name : {"/prog", "/tryprog"}) {
        unlink((gFolder + name).c_str());
    }
    rmdir(gFolder.c_str());
}

// Splits at the first NUL byte.
std::string_view Take(std::string_view& text) {
    const std::size_t nul = text.find('\0');
    const std::string_view part = text.substr(0, nul);
    text.remove_prefix(nul == std::string_view::npos ? text.size() : nul + 1);
    return part;
}

void CheckExpansion(const backend::DesktopEntry& entry) {
    const std::vector<std::string> argv = backend::ExpandExec(entry, "/entry/app.desktop");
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/korvex-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        abort();
    }
    gFolder = pattern;
    for (const char* name : {"/prog", "/tryprog"}) {
        std::ofstream(gFolder + name) << "#!/bin/sh\n";
        chmod((gFolder + name).c_str(), 0755);
    }
    gProgramFolders = {gFolder};
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            backend::DesktopEntry entry;
            if (backend::ParseDesktopEntry(text, gProgramFolders, entry)) {
                Check(entry.execWords.empty() == entry.program.empty());
                CheckExpansion(entry);
            }
            break;
        }
        case 1: {
            std::vector<std::string> words;
            backend::SplitWords(text, words);
            break;
        }
        case 2: {
            backend::DesktopEntry entry;
            const std::string_view exec = Take(text);
            entry.name = std::string(Take(text));
            entry.icon = std::string(text);
            if (backend::SplitWords(exec, entry.execWords) && !entry.execWords.empty()) {
                entry.program = gFolder + "/prog";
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
            Check(AllAbsolute(backend::ProgramFolders(path.c_str())));
            const std::vector<std::string> folders = backend::ApplicationFolders(
                catalog.c_str(), home.c_str(), dataHome.c_str(), dataDirs.c_str());
            Check(AllAbsolute(folders));
            break;
        }
    }
    return 0;
}
