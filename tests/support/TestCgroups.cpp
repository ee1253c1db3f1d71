/*
 * Builds a throwaway cgroup subtree and takes it down again. The constructor settles on a mount
 * point, found in mountinfo or mounted here, then makes a uniquely named slice under it; a step
 * that fails for good leaves its reason in unusable_. Make and Enter work below root_, so they
 * need a usable object. The destructor empties the slice into the tree's root before it detaches a
 * mount of its own.
 */
#include "TestCgroups.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <vector>

#include "TestFiles.h"

namespace korvextest {
namespace {

// The mount point of the first mount of `type` whose super options hold
// `option` (any when empty), with "/" as its root.
std::string FindMount(const std::string& type, const std::string& option) {
    std::istringstream lines(ReadFile("/proc/self/mountinfo"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        // Optional fields start at index 6 and end at "-"; type, source and super options follow
        // it. In `36 35 0:30 / /mnt rw shared:1 - cgroup cgroup rw,name=systemd` the dash is word
        // 7, the type word 8 and the options word 10, counting from 0.
        std::size_t dash = 6;
        while (dash < words.size() && words[dash] != "-") {
            ++dash;
        }
        if (dash + 3 >= words.size() || words[dash + 1] != type || words[3] != "/") {
            continue;
        }
        // The added commas let only a whole option match: `name=systemd` is not found in
        // `rw,name=systemd2`.
        if (option.empty() ||
            ("," + words[dash + 3] + ",").find("," + option + ",") != std::string::npos) {
            return words[4];
        }
    }
    return {};
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = fputs(text.c_str(), file) >= 0;
    // The text is buffered, so a refusal by the kernel may show only when fclose flushes it.
    return fclose(file) == 0 && written;
}

// Moves the processes of `folder` and of every folder below it into `to`'s
// cgroup.procs and removes the folders, deepest first.
void MoveOutAndRemove(const std::string& folder, const std::string& to) {
    if (DIR* dir = opendir(folder.c_str())) {
        std::vector<std::string> children;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (entry->d_type == DT_DIR && name != "." && name != "..") {
                children.push_back(folder + "/" + name);
            }
        }
        closedir(dir);
        // A cgroup that still has child cgroups cannot be removed, so the children go first.
        for (const std::string& child : children) {
            MoveOutAndRemove(child, to);
        }
    }
    std::istringstream pids(ReadFile(folder + "/cgroup.procs"));
    for (std::string pid; std::getline(pids, pid);) {
        // The kernel takes one PID a write here, so each gets an open and close of its own.
        WriteText(to + "/cgroup.procs", pid + "\n");
    }
    rmdir(folder.c_str());
}

}  // namespace

const char* CgroupTreeName(CgroupTree tree) {
    return tree == CgroupTree::kUnified ? "Unified" : "NamedSystemd";
}

ScratchCgroup::ScratchCgroup(CgroupTree tree) {
    if (geteuid() != 0) {
        unusable_ = "cgroups are made only as root";
        return;
    }
    if (tree == CgroupTree::kUnified) {
        mountRoot_ = FindMount("cgroup2", "");
        if (mountRoot_.empty()) {
            unusable_ = "no cgroup v2 hierarchy is mounted";
            return;
        }
    } else {
        // A mount of our own: a new name=systemd hierarchy, or the system's
        // one again where it exists.
        char folder[] = "/tmp/korvex-cgroup-v1-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            unusable_ = std::string("mkdtemp: ") + strerror(errno);
            return;
        }
        if (mount("cgroup", folder, "cgroup", 0, "none,name=systemd") != 0) {
            // rmdir may overwrite errno, and the mount's error is the one to report.
            const int error = errno;
            rmdir(folder);
            mountRoot_ = FindMount("cgroup", "name=systemd");
            if (mountRoot_.empty()) {
                unusable_ =
                    std::string("cannot mount a name=systemd cgroup tree: ") + strerror(error);
                return;
            }
        } else {
            // Set only for a mount made here, so the destructor leaves one found by FindMount in
            // place.
            ownMount_ = folder;
            mountRoot_ = folder;
        }
    }
    static std::atomic<int> counter{0};
    // A slice, as the folders at a tree's root are, so that the unit walk
    // enters it.
    root_ = mountRoot_ + "/korvex-test-" + std::to_string(getpid()) + "-" +
            std::to_string(counter++) + ".slice";
    if (mkdir(root_.c_str(), 0755) != 0) {
        unusable_ = "cannot make " + root_ + ": " + strerror(errno);
        // An empty root_ keeps the destructor from emptying a folder this object did not make.
        root_.clear();
    }
}

ScratchCgroup::~ScratchCgroup() {
    if (!root_.empty()) {
        MoveOutAndRemove(root_, mountRoot_);
    }
    if (!ownMount_.empty()) {
        umount2(ownMount_.c_str(), MNT_DETACH);
        rmdir(ownMount_.c_str());
    }
}

std::string ScratchCgroup::Make(const std::string& relative) const {
    std::string path = root_;
    std::size_t start = 0;
    // For "a/b" the passes take "a" and "b"; start goes from 0 to 2 to 4, past the size 3, and the
    // loop ends.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        path += "/" + relative.substr(start, end - start);
        // A folder that already exists is accepted, so several calls can share parents.
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            return {};
        }
        start = end + 1;
    }
    return path;
}

bool ScratchCgroup::Enter(const std::string& relative, pid_t pid) const {
    return WriteText(root_ + "/" + relative + "/cgroup.procs", std::to_string(pid) + "\n");
}

}  // namespace korvextest
