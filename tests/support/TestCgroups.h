// Scratch cgroups for the tests that run as root: a slice of a unique name
// under the cgroup v2 mount or under a name=systemd v1 tree, folders made in
// it, processes written into their cgroup.procs; afterwards every process left
// is moved out and every folder removed, deepest first.
#ifndef KORVEX_TESTS_SUPPORT_TESTCGROUPS_H
#define KORVEX_TESTS_SUPPORT_TESTCGROUPS_H

#include <sys/types.h>

#include <string>

namespace korvextest {

enum class CgroupTree {
    kUnified,       // the cgroup v2 hierarchy, where it is mounted
    kNamedSystemd,  // the name=systemd v1 hierarchy, mounted by the test
};

const char* CgroupTreeName(CgroupTree tree);

class ScratchCgroup {
  public:
    // Finds or mounts the tree and makes the scratch folder; Unusable() says
    // why that failed (not root, no such hierarchy, a refused mount).
    explicit ScratchCgroup(CgroupTree tree);
    ~ScratchCgroup();
    ScratchCgroup(const ScratchCgroup&) = delete;
    ScratchCgroup& operator=(const ScratchCgroup&) = delete;

    // Empty when usable, else the reason a test skips.
    const std::string& Unusable() const { return unusable_; }

    // The scratch folder, under the tree's mount.
    const std::string& Root() const { return root_; }

    // Makes Root()/relative and its parents; its path, empty on failure.
    std::string Make(const std::string& relative) const;

    // Writes pid into Root()/relative/cgroup.procs.
    bool Enter(const std::string& relative, pid_t pid) const;

  private:
    std::string unusable_;
    std::string mountRoot_;  // the mount point of the tree's root
    std::string ownMount_;   // a mount this object made, or empty
    std::string root_;
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_TESTCGROUPS_H
