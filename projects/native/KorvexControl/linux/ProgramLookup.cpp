// Program lookup.  Uses xdg/, POSIX file status and the standard library.
#include "ProgramLookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "xdg/SearchPaths.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Only a regular file with an execute bit is a program: access() alone lets
// root "execute" a file without any, and says yes to a FIFO with them.
bool IsProgramStatus(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
    struct stat status;
    // The status first: a missing file, the common case, costs one call.
    return stat(path.c_str(), &status) == 0 && IsProgramStatus(status) &&
           access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& program, const std::vector<std::string>& folders) {
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return program.front() == '/' && IsExecutableFile(program) ? program : std::string();
    }
    for (const std::string& folder : folders) {
        std::string path = xdg::JoinPath(folder, program);
        if (IsExecutableFile(path)) {
            return path;
        }
    }
    return {};
}

ProgramCache::ProgramCache(const std::vector<std::string>& folders)
    : folders_(folders), descriptors_(folders.size(), -1) {}

ProgramCache::~ProgramCache() {
    for (const int descriptor : descriptors_) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

std::string ProgramCache::Search(const std::string& program) {
    ++searches_;
    if (program.empty() || program.find('/') != std::string::npos) {
        return FindProgram(program, folders_);
    }
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        // A folder that cannot be opened is tried again by the next name (as
        // often as a path in it was tried before): it may be made meanwhile.
        int& descriptor = descriptors_[i];
        if (descriptor < 0) {
            descriptor = open(folders_[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        struct stat status;
        if (descriptor >= 0 && fstatat(descriptor, program.c_str(), &status, 0) == 0 &&
            IsProgramStatus(status) && faccessat(descriptor, program.c_str(), X_OK, 0) == 0) {
            return xdg::JoinPath(folders_[i], program);
        }
    }
    return {};
}

xdg::ProgramFinder ProgramCache::Finder() {
    return [this](const std::string& program) {
        auto found = found_.find(program);
        if (found == found_.end()) {
            found = found_.emplace(program, Search(program)).first;
        }
        return found->second;
    };
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
