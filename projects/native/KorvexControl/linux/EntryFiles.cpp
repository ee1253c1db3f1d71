// The walk and the ID lookup of the applications folders, and entry-file
// reading.  Uses xdg/, POSIX and Linux file and folder calls and the standard
// library.
#include "EntryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_set>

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

// The kernel's virtual file systems: endless or huge trees of links and
// generated folders (/proc/self/root leads back to "/"), never entries.
bool IsVirtualFileSystem(const struct statfs& fs) {
    constexpr unsigned long kMagics[] = {
        PROC_SUPER_MAGIC, SYSFS_MAGIC,      CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,
        TRACEFS_MAGIC,    SECURITYFS_MAGIC, SELINUX_MAGIC,      SMACK_MAGIC,         BPF_FS_MAGIC,
        PSTOREFS_MAGIC,   EFIVARFS_MAGIC,   BINFMTFS_MAGIC,     DEVPTS_SUPER_MAGIC,  NSFS_MAGIC,
    };
    const auto type = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(kMagics), std::end(kMagics), type) != std::end(kMagics);
}

// An open folder that the walk may read: one that this process can read and
// search, not on a virtual file system.
class OpenFolder {
  public:
    // With noFollow, a link in place of the folder is not opened.
    OpenFolder(const std::string& path, bool noFollow) {
        fd_ = open(path.c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
        struct stat status;
        struct statfs fs;
        if (fd_ >= 0 && fstat(fd_, &status) == 0 && fstatfs(fd_, &fs) == 0 &&
            !IsVirtualFileSystem(fs) && faccessat(fd_, ".", X_OK, AT_EACCESS) == 0) {
            id_ = {status.st_dev, status.st_ino};
            ok_ = true;
        }
    }
    ~OpenFolder() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool ok() const { return ok_; }
    int fd() const { return fd_; }
    const FolderId& id() const { return id_; }

    // Hands the descriptor to a DIR stream, which closes it; null on failure.
    DIR* TakeStream() {
        DIR* dir = ok_ ? fdopendir(fd_) : nullptr;
        if (dir != nullptr) {
            fd_ = -1;
        }
        return dir;
    }

  private:
    int fd_ = -1;
    bool ok_ = false;
    FolderId id_{};
};

// The status of the path itself, not of a link's end (trailing slashes would
// follow it); false when there is none.
bool OwnStatus(std::string_view path, struct stat& status) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return lstat(std::string(path).c_str(), &status) == 0;
}

// Whether the path, itself, is a link.
bool IsLink(std::string_view path) {
    struct stat status;
    return OwnStatus(path, status) && S_ISLNK(status.st_mode);
}

// A name of a folder that may be a subfolder; how it is reached.
struct SubfolderName {
    std::string name;
    bool isLink;  // a link, to be followed if it leads to a folder
    bool known;   // readdir said it is a folder or a link (else: ask lstat)
};

// Each applications folder once, opened, in the order given, with whether it
// is itself a link: visit(root, folder, linked) until it returns false.  The
// same folder named again, by its name or any other path, would only repeat
// shadowed IDs.
template <typename Visit>
void ForEachDistinctFolder(const std::vector<std::string>& folders, Visit visit) {
    std::set<std::string_view> names;
    std::set<FolderId> roots;
    for (const std::string& folder : folders) {
        if (!names.insert(folder).second) {
            continue;
        }
        const bool linked = IsLink(folder);
        OpenFolder root(folder, false);
        if (!root.ok() || !roots.insert(root.id()).second) {
            continue;
        }
        if (!visit(root, folder, linked)) {
            return;
        }
    }
}

// The names a walk has read, kept till its end, each followed by a NUL: the
// views into it stay valid while names are added.
class NameStore {
  public:
    // prefix + name, with the NUL after it.
    std::string_view Add(std::string_view prefix, std::string_view name) {
        const std::size_t size = prefix.size() + name.size();
        if (blocks_.empty() || size + 1 > kBlockSize - used_) {
            blocks_.push_back(std::make_unique<char[]>(std::max(kBlockSize, size + 1)));
            used_ = 0;
        }
        char* start = blocks_.back().get() + used_;
        std::memcpy(start, prefix.data(), prefix.size());
        std::memcpy(start + prefix.size(), name.data(), name.size());
        start[size] = '\0';
        used_ += size + 1;
        return {start, size};
    }

  private:
    static constexpr std::size_t kBlockSize = 65536;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
};

// The walk of the applications folders in their order, each file given to
// visit(id, folder path, folder descriptor, name, regular) in walk order until
// visit returns false; regular when readdir says that the name is a regular
// file.  The ID ends in the name, a C string (name points into the ID); both
// stay valid for the walk's life.
class Walk {
  public:
    using Visit = std::function<bool(std::string_view id, const std::string& folder, int descriptor,
                                     const char* name, bool regular)>;

    Walk(Visit visit, const WalkLimits& limits, WalkCost* cost)
        : visit_(std::move(visit)),
          maxNames_(limits.namesThroughLinks),
          linkDeadline_(std::chrono::steady_clock::now() + limits.timeThroughLinks),
          cost_(cost) {}

    void Run(const std::vector<std::string>& folders) {
        ForEachDistinctFolder(folders,
                              [&](OpenFolder& root, const std::string& folder, bool linked) {
                                  Read(root, folder, "", 0, linked);
                                  return !stopped_;
                              });
    }

  private:
    void Read(OpenFolder& open, const std::string& folder, const std::string& prefix, int depth,
              bool linked) {
        if (linked && (read_.count(open.id()) != 0 || LinkBudgetSpent())) {
            return;
        }
        read_.insert(open.id());
        DIR* dir = open.TakeStream();
        if (dir == nullptr) {
            return;
        }
        if (cost_ != nullptr) {
            ++cost_->foldersRead;
        }
        files_.clear();
        std::vector<SubfolderName> subfolders;
        bool spent = false;
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            if (linked && (++namesThroughLinks_ > maxNames_ ||
                           (namesThroughLinks_ % 256 == 0 && LinkBudgetSpent()))) {
                spent = true;
                break;
            }
            const std::string_view name = entry->d_name;
            if (HasDesktopSuffix(name)) {
                files_.push_back({names_.Add(prefix, name), entry->d_type == DT_REG});
            } else if (depth < kMaxFolderDepth &&
                       (entry->d_type == DT_DIR || entry->d_type == DT_LNK ||
                        entry->d_type == DT_UNKNOWN)) {
                subfolders.push_back(
                    {entry->d_name, entry->d_type == DT_LNK, entry->d_type != DT_UNKNOWN});
            }
        }
        if (spent) {
            closedir(dir);
            return;
        }
        // The folder stays open while its files are visited, which may open
        // them relative to it.  The IDs share the prefix: they sort as the
        // names do.
        std::sort(files_.begin(), files_.end(),
                  [](const ListedFile& a, const ListedFile& b) { return a.id < b.id; });
        for (const ListedFile& file : files_) {
            if (!visit_(file.id, folder, dirfd(dir), file.id.data() + prefix.size(),
                        file.regular)) {
                stopped_ = true;
                break;
            }
        }
        closedir(dir);
        if (stopped_) {
            return;
        }
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const SubfolderName& a, const SubfolderName& b) { return a.name < b.name; });
        for (const SubfolderName& subfolder : subfolders) {
            const std::string path = JoinPath(folder, subfolder.name);
            const bool isLink = subfolder.known ? subfolder.isLink : IsLink(path);
            OpenFolder child(path, !isLink);
            if (child.ok()) {
                Read(child, path, prefix + subfolder.name + "-", depth + 1, linked || isLink);
            }
            if (stopped_) {
                return;
            }
        }
    }

    // Once spent, it stays spent: no later linked folder is read.
    bool LinkBudgetSpent() {
        linkBudgetSpent_ = linkBudgetSpent_ || namesThroughLinks_ >= maxNames_ ||
                           std::chrono::steady_clock::now() > linkDeadline_;
        return linkBudgetSpent_;
    }

    Visit visit_;
    NameStore names_;
    struct ListedFile {
        std::string_view id;
        bool regular;
    };
    std::vector<ListedFile> files_;  // of the folder being read
    std::set<FolderId> read_;        // every folder read so far
    std::size_t namesThroughLinks_ = 0;
    std::size_t maxNames_;
    std::chrono::steady_clock::time_point linkDeadline_;
    WalkCost* cost_;
    bool linkBudgetSpent_ = false;
    bool stopped_ = false;
};

// The first candidate file of one ID, in walk order, as the local rules
// (depth, virtual file systems) admit it; whether a link lies on its path.
struct Candidate {
    std::string file;
    bool throughLink = false;
};

// The names that FindFrom looks for in a folder at the specifier's start: the
// ID's file, and each part before a "-" as a subfolder.
bool IsSubfolderCandidate(std::string_view subfolder) {
    return !subfolder.empty() && subfolder != "." && subfolder != ".." &&
           !HasDesktopSuffix(subfolder);
}

enum class Holding { kNone, kFile, kSubfolder };

// Whether an applications folder holds any of them: one status call each, by
// path, most of which fail, so that a folder without any (the usual case for
// all but one) is not opened and checked at all.  Where this cannot tell (a
// folder that cannot be searched), the folder has none, as FindFrom would find.
// For the ID's own file, file is its status.
Holding MayHoldCandidate(const std::string& folder, std::string_view specifier, struct stat& file) {
    if (lstat(JoinPath(folder, std::string(specifier) + std::string(kDesktopSuffix)).c_str(),
              &file) == 0) {
        return Holding::kFile;
    }
    struct stat status;
    for (std::size_t dash = specifier.find('-'); dash != std::string_view::npos;
         dash = specifier.find('-', dash + 1)) {
        const std::string_view subfolder = specifier.substr(0, dash);
        if (IsSubfolderCandidate(subfolder) &&
            lstat(JoinPath(folder, subfolder).c_str(), &status) == 0 &&
            (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))) {
            return Holding::kSubfolder;
        }
    }
    return Holding::kNone;
}

// For a folder, itself no link, that holds the ID's own file: whether
// OpenFolder would open it (a folder on no virtual file system that this
// process can read and search), told by status calls on its path; its identity
// is status's.  FindFrom would then find that file first.
bool OpensAsFolder(const std::string& folder, const struct stat& status) {
    struct statfs fs;
    return S_ISDIR(status.st_mode) && statfs(folder.c_str(), &fs) == 0 &&
           !IsVirtualFileSystem(fs) &&
           faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) == 0;
}

// One ID's search: the specifier, and the (folder, offset in the specifier,
// depth) states searched in vain, which bound the work whatever the dashes
// and folders.
struct IdSearch {
    std::string_view specifier;
    WalkCost* cost;
    std::set<std::tuple<dev_t, ino_t, std::size_t, int>> searchedInVain;
};

bool FindFrom(IdSearch& search, const OpenFolder& open, const std::string& folder,
              std::size_t offset, int depth, bool linked, Candidate& found) {
    if (search.cost != nullptr) {
        ++search.cost->foldersSearched;
    }
    const std::string_view rest = search.specifier.substr(offset);
    const std::string name = std::string(rest) + std::string(kDesktopSuffix);
    struct stat status;
    if (fstatat(open.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        found = {JoinPath(folder, name), linked};
        return true;
    }
    if (depth >= kMaxFolderDepth) {
        return false;
    }
    for (std::size_t dash = rest.find('-'); dash != std::string_view::npos;
         dash = rest.find('-', dash + 1)) {
        const std::string_view subfolder = rest.substr(0, dash);
        if (!IsSubfolderCandidate(subfolder)) {
            continue;
        }
        // Most candidates do not exist: one status call, relative to the
        // folder, tells so.
        const std::string name(subfolder);
        struct stat candidate;
        if (fstatat(open.fd(), name.c_str(), &candidate, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISDIR(candidate.st_mode) || S_ISLNK(candidate.st_mode))) {
            continue;
        }
        const std::string path = JoinPath(folder, subfolder);
        const bool isLink = S_ISLNK(candidate.st_mode);
        OpenFolder child(path, !isLink);
        if (!child.ok()) {
            continue;
        }
        const auto key =
            std::make_tuple(child.id().first, child.id().second, offset + dash + 1, depth + 1);
        if (search.searchedInVain.count(key) != 0) {
            continue;
        }
        if (FindFrom(search, child, path, offset + dash + 1, depth + 1, linked || isLink, found)) {
            return true;
        }
        search.searchedInVain.insert(key);
    }
    return false;
}

}  // namespace

void ForEachEntryFile(const std::vector<std::string>& folders, const EntryFileVisit& visit,
                      const WalkLimits& limits, WalkCost* cost) {
    // The views refer to the walk's names, which outlive every use.
    std::unordered_set<std::string_view> seen;
    Walk(
        [&](std::string_view id, const std::string&, int folder, const char* name, bool regular) {
            if (seen.insert(id).second) {
                visit(id, folder, name, regular);
            }
            return true;
        },
        limits, cost)
        .Run(folders);
}

std::vector<std::pair<std::string, std::string>> ListEntryFiles(
    const std::vector<std::string>& folders, const WalkLimits& limits, WalkCost* cost) {
    std::map<std::string, std::string> files;
    Walk(
        [&](std::string_view id, const std::string& folder, int, const char* name, bool) {
            const auto added = files.try_emplace(std::string(id));
            if (added.second) {
                added.first->second = JoinPath(folder, name);
            }
            return true;
        },
        limits, cost)
        .Run(folders);
    return {files.begin(), files.end()};
}

std::string FindEntryFile(const std::vector<std::string>& folders, std::string_view specifier,
                          const WalkLimits& limits, WalkCost* cost, bool* regular) {
    // The walk reads every folder that it reaches through no link, so the
    // first candidate on such a path is its answer.  Past a link, whether the
    // walk reaches a folder depends on what it read before: walk as it does.
    Candidate first;
    bool firstRegular = false;  // the ID's own file, seen to be a regular file
    std::set<std::string_view> names;
    std::set<FolderId> roots;
    for (const std::string& folder : folders) {
        if (!names.insert(folder).second) {
            continue;
        }
        struct stat file;
        const Holding holding = MayHoldCandidate(folder, specifier, file);
        if (holding == Holding::kNone) {
            continue;
        }
        // FindFrom's first look too is for the ID's own file.
        const bool regularFile = holding == Holding::kFile && S_ISREG(file.st_mode);
        // The usual case, the ID's file in a folder that is no link, asks
        // the folder's path what opening it would.
        struct stat status;
        if (holding == Holding::kFile && OwnStatus(folder, status) && !S_ISLNK(status.st_mode)) {
            if (!OpensAsFolder(folder, status) ||
                !roots.insert({status.st_dev, status.st_ino}).second) {
                continue;
            }
            if (cost != nullptr) {
                ++cost->foldersSearched;
            }
            first = {JoinPath(folder, std::string(specifier) + std::string(kDesktopSuffix)), false};
            firstRegular = regularFile;
            break;
        }
        const bool linked = IsLink(folder);
        OpenFolder root(folder, false);
        if (!root.ok() || !roots.insert(root.id()).second) {
            continue;
        }
        IdSearch search{specifier, cost, {}};
        if (FindFrom(search, root, folder, 0, 0, linked, first)) {
            firstRegular = regularFile;
            break;
        }
    }
    if (regular != nullptr) {
        *regular = firstRegular && !first.throughLink;
    }
    if (first.file.empty() || !first.throughLink) {
        return first.file;
    }
    const std::string id = std::string(specifier) + std::string(kDesktopSuffix);
    std::string found;
    Walk(
        [&](std::string_view walkedId, const std::string& folder, int, const char* name, bool) {
            if (walkedId != id) {
                return true;
            }
            found = JoinPath(folder, name);
            return false;
        },
        limits, cost)
        .Run(folders);
    return found;
}

namespace {

// Reads the open file fd as ReadRegularFile says into buffer, and closes it:
// the file's bytes are the first length of buffer, whose size only grows, so
// that a buffer used again is not filled anew.  With listedRegular, fd is
// known to be a regular file and its status is not asked for: a read that
// comes short of a page's end is then the file's end (a page cache gives
// whole pages but at the end; an error midway stops at a page's end, and the
// next read tells).
bool ReadOpenFile(int fd, bool listedRegular, std::size_t maxBytes, std::string& buffer,
                  std::size_t& length) {
    length = 0;
    if (fd < 0) {
        return false;
    }
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kStep = 65536;
    bool ok = true;
    std::size_t size = 0;
    if (!listedRegular) {
        struct stat status;
        ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
             static_cast<std::size_t>(status.st_size) <= maxBytes;
        size = ok ? static_cast<std::size_t>(status.st_size) : 0;
    }
    std::size_t have = 0;
    if (ok) {
        // The size may be wrong (a file of /proc says 0, a file may grow): the
        // reading itself stops past maxBytes.  A short read that brings the
        // file to its size is its end, which saves the read that would say so.
        const std::size_t bound = maxBytes + 1;
        std::size_t first = kPage;
        if (!listedRegular) {
            first = size == 0 ? kStep : size + 1;
        }
        if (buffer.size() < std::min(first, bound)) {
            buffer.resize(std::min(first, bound));
        }
        while (true) {
            std::size_t limit = std::min(buffer.size(), bound);
            if (have == limit) {
                limit = std::min(std::max(2 * limit, have + kStep), bound);
                buffer.resize(limit);
            }
            const std::size_t room = limit - have;
            const ssize_t got = read(fd, &buffer[have], room);
            if (got > 0) {
                have += static_cast<std::size_t>(got);
                if (have > maxBytes) {
                    ok = false;
                    break;
                }
                if (static_cast<std::size_t>(got) < room &&
                    (listedRegular ? have % kPage != 0 : have == size)) {
                    break;
                }
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    length = ok ? have : 0;
    return ok;
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& data,
                     bool seenRegular) {
    std::string_view read;
    const bool ok = ReadRegularFileAt(AT_FDCWD, path.c_str(), seenRegular, maxBytes, data, read);
    data.resize(read.size());
    return ok;
}

bool ReadRegularFileAt(int folder, const char* name, bool listedRegular, std::size_t maxBytes,
                       std::string& buffer, std::string_view& data) {
    std::size_t length = 0;
    int fd = -1;
    if (listedRegular) {
        // Not through a link that took the file's place since the listing.
        fd = openat(folder, name, kReadFlags | O_NOFOLLOW);
        listedRegular = fd >= 0 || errno != ELOOP;
    }
    if (!listedRegular) {
        fd = openat(folder, name, kReadFlags);
    }
    const bool ok = ReadOpenFile(fd, listedRegular, maxBytes, buffer, length);
    data = std::string_view(buffer.data(), length);
    return ok;
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
