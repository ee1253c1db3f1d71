// The walk and the ID lookup of an applications folder, and entry-file
// reading.  Uses xdg/, POSIX file and folder calls and the standard library.
#include "EntryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "xdg/DesktopEntry.h"
#include "xdg/SearchPaths.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

using xdg::JoinPath;
using xdg::kDesktopSuffix;

bool HasDesktopSuffix(std::string_view name) {
    return name.size() >= kDesktopSuffix.size() &&
           name.substr(name.size() - kDesktopSuffix.size()) == kDesktopSuffix;
}

// A folder's identity, so that a folder reached again through a link is seen.
using FolderId = std::pair<dev_t, ino_t>;

bool StatFolder(const std::string& path, FolderId& id) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    id = {status.st_dev, status.st_ino};
    return true;
}

std::vector<std::string> SortedNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The folders on the walk's path from its root, and how often the walk has
// entered each folder.
struct FolderVisits {
    std::vector<FolderId> open;
    std::map<FolderId, int> entered;
};

void ListFolder(const std::string& folder, const std::string& prefix, FolderVisits& visits,
                std::map<std::string, std::string>& files) {
    const std::vector<std::string> names = SortedNames(folder);
    for (const std::string& name : names) {
        if (HasDesktopSuffix(name)) {
            files.emplace(prefix + name, JoinPath(folder, name));
        }
    }
    for (const std::string& name : names) {
        if (HasDesktopSuffix(name)) {
            continue;
        }
        const std::string path = JoinPath(folder, name);
        FolderId id;
        if (!StatFolder(path, id) ||
            std::find(visits.open.begin(), visits.open.end(), id) != visits.open.end() ||
            ++visits.entered[id] > kMaxFolderVisits) {
            continue;
        }
        visits.open.push_back(id);
        ListFolder(path, prefix + name + "-", visits, files);
        visits.open.pop_back();
    }
}

// One ID's lookup: the specifier, the folders on its path from the root, and
// the (folder, offset in the specifier) pairs searched in vain, which bound
// the work whatever the dashes and folders.
struct IdLookup {
    std::string_view specifier;
    std::vector<FolderId> open;
    std::set<std::tuple<dev_t, ino_t, std::size_t>> searchedInVain;
};

std::string FindFrom(IdLookup& lookup, const std::string& folder, std::size_t offset) {
    const std::string_view rest = lookup.specifier.substr(offset);
    std::string file = JoinPath(folder, std::string(rest) + std::string(kDesktopSuffix));
    struct stat status;
    if (lstat(file.c_str(), &status) == 0) {
        return file;
    }
    for (std::size_t dash = rest.find('-'); dash != std::string_view::npos;
         dash = rest.find('-', dash + 1)) {
        const std::string_view name = rest.substr(0, dash);
        if (name.empty() || name == "." || HasDesktopSuffix(name)) {
            continue;
        }
        const std::string path = JoinPath(folder, name);
        FolderId id;
        if (!StatFolder(path, id) ||
            std::find(lookup.open.begin(), lookup.open.end(), id) != lookup.open.end()) {
            continue;
        }
        const auto key = std::make_tuple(id.first, id.second, offset + dash + 1);
        if (lookup.searchedInVain.count(key) != 0) {
            continue;
        }
        lookup.open.push_back(id);
        std::string found = FindFrom(lookup, path, offset + dash + 1);
        lookup.open.pop_back();
        if (!found.empty()) {
            return found;
        }
        lookup.searchedInVain.insert(key);
    }
    return {};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ListEntryFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    FolderId root;
    if (StatFolder(folder, root)) {
        FolderVisits visits;
        visits.open.push_back(root);
        ListFolder(folder, "", visits, files);
    }
    return {files.begin(), files.end()};
}

std::string FindEntryFile(const std::string& folder, std::string_view specifier) {
    FolderId root;
    if (!StatFolder(folder, root)) {
        return {};
    }
    IdLookup lookup;
    lookup.specifier = specifier;
    lookup.open.push_back(root);
    return FindFrom(lookup, folder, 0);
}

bool ReadRegularFile(const std::string& path, std::string& data) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    data.clear();
    if (ok) {
        char chunk[65536];
        while (true) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got > 0) {
                data.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    return ok;
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
