// Program lookup.  Uses xdg/, POSIX file status and the standard library.
#include "ProgramLookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include "xdg/SearchPaths.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

bool IsExecutableFile(const std::string& path) {
    struct stat status;
    // access() alone lets root "execute" a file without any execute bit.
    return access(path.c_str(), X_OK) == 0 && stat(path.c_str(), &status) == 0 &&
           !S_ISDIR(status.st_mode) && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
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

xdg::ProgramFinder ProgramCache::Finder() {
    return [this](const std::string& program) {
        auto found = found_.find(program);
        if (found == found_.end()) {
            found = found_.emplace(program, FindProgram(program, folders_)).first;
        }
        return found->second;
    };
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
