/*
 * Reads, writes and lists files, and owns temporary folders. Reading and listing answer trouble
 * with an empty result, whereas the TemporaryFolder constructor throws. Its destructor passes an
 * open descriptor to RemoveBelow, which works depth first and carries on past entries that it
 * cannot remove.
 */
#include "TestFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace korvextest {
namespace {

// Empties the open folder `fd` and closes it.  Every step is relative to an
// open folder, so trees nested past PATH_MAX go too.
void RemoveBelow(int fd) {
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    // Names are gathered first, since removing entries during the readdir walk could disturb the
    // listing.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        struct stat info;
        // Looks at the entry itself, so a link to a folder is unlinked as a link and its target is
        // not entered.
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // A test may leave a folder that its owner cannot read or search.
            fchmodat(dirfd(dir), name.c_str(), 0700, 0);
            const int child =
                openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                RemoveBelow(child);
            }
            // Tried even when the folder could not be opened, as an empty one can still be
            // removed.
            unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(dir), name.c_str(), 0);
        }
    }
    closedir(dir);
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // Copies up to the end of the file without asking for its size, which is 0 for many /proc
    // files.
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << content;
    }
    // The stream is closed by now, so the content is written out before a mode without write
    // permission applies. Unlike a mode given at creation, this one is not cut by the umask.
    chmod(path.c_str(), mode);
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return files;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test also keeps the subtraction from wrapping: "7.rec" is compared with
        // ".rec" from index 1.
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.push_back(folder + "/" + name);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    char real[PATH_MAX];
    // The order matters: mkdtemp fills in the X's within pattern, and realpath then resolves the
    // finished name.
    if (mkdtemp(pattern.data()) == nullptr || realpath(pattern.c_str(), real) == nullptr) {
        throw std::runtime_error("no temporary folder from " + pattern);
    }
    path_ = real;
}

TemporaryFolder::~TemporaryFolder() {
    // Gives the owner access again, without which the folder could not be opened or emptied.
    chmod(path_.c_str(), 0700);
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        RemoveBelow(fd);
    }
    rmdir(path_.c_str());
}

}  // namespace korvextest
