// The /proc scan.  Uses xdg/, POSIX calls and the standard library.
#include "ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <utility>

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

bool NameExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The target of a link, or empty with *missing set when there is no such link.
std::string ReadLinkAt(int folder, const std::string& path, bool* missing = nullptr) {
    char target[PATH_MAX + 1];
    const ssize_t length = readlinkat(folder, path.c_str(), target, sizeof target);
    if (missing != nullptr) {
        *missing = length < 0 && errno == ENOENT;
    }
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        return {};
    }
    return std::string(target, static_cast<std::size_t>(length));
}

// Reads the start of a /proc file into a buffer.  One read is enough: the
// kernel fills the buffer as far as the file goes.
std::string_view ReadProcFile(int folder, const std::string& path, char* buffer, std::size_t size) {
    const int fd = openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    close(fd);
    return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view();
}

// One scan's matching of paths against programs, given by their real paths.
// Processes share their words and folders, so what a path names is looked at
// once.
class ProgramMatcher {
  public:
    explicit ProgramMatcher(const std::vector<std::string>& programs) {
        for (const std::string& program : programs) {
            struct stat status;
            if (!program.empty() && stat(program.c_str(), &status) == 0) {
                programs_.push_back({program, status.st_dev, status.st_ino});
            }
        }
    }

    bool Empty() const { return programs_.empty(); }

    // Whether a relative word may name a program: its last name is a
    // program's file name.  Only then is the process's folder read, which
    // costs as much as the executable's link.
    bool MayName(std::string_view word) const {
        const std::size_t slash = word.rfind('/');
        const std::string_view name =
            slash == std::string_view::npos ? word : word.substr(slash + 1);
        return std::any_of(programs_.begin(), programs_.end(), [&](const Program& program) {
            return program.path.size() > name.size() &&
                   std::string_view(program.path).substr(program.path.size() - name.size()) ==
                       name &&
                   program.path[program.path.size() - name.size() - 1] == '/';
        });
    }

    bool IsProgram(const std::string& path) const {
        return std::any_of(programs_.begin(), programs_.end(),
                           [&](const Program& program) { return path == program.path; });
    }

    // Whether a path resolves to a program.  A path that does not name a
    // program's file is ruled out by one stat; only one that does is resolved
    // to its real path, as a hard link resolves to itself.
    bool Resolves(const std::string& path) {
        auto known = namesFile_.find(path);
        if (known == namesFile_.end()) {
            struct stat status;
            bool same = false;
            if (stat(path.c_str(), &status) == 0) {
                for (const Program& program : programs_) {
                    same =
                        same || (status.st_dev == program.device && status.st_ino == program.inode);
                }
            }
            known = namesFile_.emplace(path, same).first;
        }
        return known->second && IsProgram(RealPath(path));
    }

  private:
    struct Program {
        std::string path;
        dev_t device;
        ino_t inode;
    };
    std::vector<Program> programs_;
    std::map<std::string, bool> namesFile_;
};

// Whether a live process of the caller's runs the program.  Most processes run
// something else, so the cheapest evidence comes first: the executable's link,
// then the command line, and the state and owner only for a process that runs
// the program.
bool RunsProgram(int proc, const std::string& pid, ProgramMatcher& matcher) {
    bool noExecutable = false;
    const std::string exe =
        ExecutableOfLink(ReadLinkAt(proc, pid + "/exe", &noExecutable), NameExists);
    if (noExecutable) {
        // A process without memory: a kernel thread, or one that has ended.
        // Neither has a command line, nor counts.
        return false;
    }
    bool runs = !exe.empty() && matcher.IsProgram(exe);
    if (!runs) {
        char buffer[2 * (PATH_MAX + 1)];
        const std::array<std::string_view, 2> words =
            FirstCommandWords(ReadProcFile(proc, pid + "/cmdline", buffer, sizeof buffer));
        // Resolving /proc/PID/cwd/WORD reads the cwd link and goes on from its
        // text; that text is read once, for the first relative word that may
        // name a program.
        std::optional<std::string> folder;
        for (const std::string_view word : words) {
            if (runs) {
                break;
            }
            if (word.empty()) {
                continue;
            }
            if (word.front() != '/') {
                if (!matcher.MayName(word)) {
                    continue;
                }
                if (!folder) {
                    folder = ReadLinkAt(proc, pid + "/cwd");
                }
                if (folder->empty()) {
                    continue;  // unreadable: nothing relative to it resolves
                }
            }
            const std::string_view cwd = folder ? std::string_view(*folder) : std::string_view();
            runs = matcher.Resolves(CommandWordPath(word, cwd, pid));
        }
    }
    return runs && IsOwnLiveProcess(proc, pid);
}

}  // namespace

std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return result;
}

bool IsOwnLiveProcess(int proc, const std::string& pid) {
    // State and Uid are among the first lines.
    char buffer[1024];
    const std::optional<uid_t> uid =
        LiveProcessRealUid(ReadProcFile(proc, pid + "/status", buffer, sizeof buffer));
    return uid && *uid == getuid();
}

void ForEachProcessOf(const std::vector<std::string>& programs,
                      const std::function<bool(pid_t)>& found) {
    ProgramMatcher matcher(programs);
    if (matcher.Empty()) {
        return;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const std::optional<pid_t> pid = ProcessIdOfName(entry->d_name);
        if (!pid || *pid == self) {
            continue;
        }
        if (RunsProgram(dirfd(proc), entry->d_name, matcher) && !found(*pid)) {
            break;
        }
    }
    closedir(proc);
}

std::vector<pid_t> ProcessesRunning(const std::string& program) {
    std::vector<pid_t> pids;
    ForEachProcessOf({program}, [&](pid_t pid) {
        pids.push_back(pid);
        return true;
    });
    return pids;
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
