// The walk of the cgroup trees for an application's units.  Uses POSIX calls
// and the standard library.
#include "CgroupTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "ProcessTable.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Deeper folders are not entered: each level of the walk holds a descriptor.
constexpr int kMaxDepth = 64;

// The whole of a small file, read through a folder's descriptor; empty when
// it cannot be read.
std::string ReadAt(int folder, const char* name) {
    std::string text;
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// The walk enters only what can hold one of the application's units: each
// tree's root, the slices, the caller's user manager and the units of the
// application, with every folder below one of those.  Any other folder is a
// unit of something else, or another user's manager, and is not opened: the
// cost grows with the slices and the application's units, not with the tree.
class UnitWalk {
  public:
    UnitWalk(const ApplicationUnits& application, const std::function<bool(pid_t)>& found)
        : application_(application),
          found_(found),
          self_(getpid()),
          userManager_(UserManagerUnit(getuid())) {}

    ~UnitWalk() {
        if (proc_ >= 0) {
            close(proc_);
        }
    }

    UnitWalk(const UnitWalk&) = delete;
    UnitWalk& operator=(const UnitWalk&) = delete;

    // False once found has asked to stop.  A folder is read whole and closed
    // before its subfolders are entered, so that one listing is open at a time.
    bool Walk(int folder, int depth, bool inUnit) {
        if (inUnit && !Report(folder)) {
            return false;
        }
        if (depth == kMaxDepth) {
            return true;
        }
        std::vector<std::pair<std::string, bool>> children;
        const int listing = dup(folder);
        DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
        if (dir == nullptr) {
            if (listing >= 0) {
                close(listing);
            }
            return true;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            // The name first: it rules out the control files and most folders.
            const bool unit = inUnit || IsUnitOf(name, application_);
            if ((unit || MayHoldUnits(name, userManager_)) && IsFolder(folder, entry)) {
                children.emplace_back(std::string(name), unit);
            }
        }
        closedir(dir);
        return std::all_of(children.begin(), children.end(), [&](const auto& child) {
            const int fd = openat(folder, child.first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                return true;
            }
            const bool more = Walk(fd, depth + 1, child.second);
            close(fd);
            return more;
        });
    }

  private:
    static bool IsFolder(int folder, const dirent* entry) {
        if (entry->d_type != DT_UNKNOWN) {
            return entry->d_type == DT_DIR;
        }
        struct stat status;
        return fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(status.st_mode);
    }

    // Reports the caller's live processes of one cgroup; false once found
    // says stop.
    bool Report(int folder) {
        const std::vector<pid_t> pids = ProcessIdsOfList(ReadAt(folder, "cgroup.procs"));
        return std::all_of(pids.begin(), pids.end(), [&](pid_t pid) {
            return pid == self_ || !reported_.insert(pid).second || !IsOwnLive(pid) || found_(pid);
        });
    }

    bool IsOwnLive(pid_t pid) {
        if (proc_ < 0) {
            proc_ = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        return IsOwnLiveProcess(proc_, std::to_string(pid));
    }

    const ApplicationUnits& application_;
    const std::function<bool(pid_t)>& found_;
    const pid_t self_;
    const std::string userManager_;
    int proc_ = -1;
    std::set<pid_t> reported_;
};

}  // namespace

void ForEachProcessInUnitsOf(const ApplicationUnits& application,
                             const std::function<bool(pid_t)>& found) {
    if (application.desktopId.empty() && application.flatpakId.empty() &&
        application.snapTag.empty()) {
        return;
    }
    UnitWalk walk(application, found);
    for (const std::string& point : UnitHierarchyMounts(ReadAt(AT_FDCWD, "/proc/self/mountinfo"))) {
        const int root = open(point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) {
            continue;
        }
        const bool more = walk.Walk(root, 0, false);
        close(root);
        if (!more) {
            return;
        }
    }
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
