// A scratch tree of folders, files, programs and links, such as an XDG data
// folder tree, under a new temporary folder.
#ifndef KORVEX_TESTS_SUPPORT_FIXTURETREE_H
#define KORVEX_TESTS_SUPPORT_FIXTURETREE_H

#include <sys/types.h>

#include <string>

#include "TestFiles.h"

namespace korvextest {

// Every path is relative to the root and its missing parent folders are made;
// a step that fails throws std::runtime_error.  The tree is removed with
// everything in it.
class FixtureTree {
  public:
    explicit FixtureTree(const std::string& prefix = "/tmp/korvex-fixture-");

    const std::string& Root() const { return folder_.path(); }
    // Root() + "/" + relative: Path("") is the root with a slash.
    std::string Path(const std::string& relative) const;

    void Folder(const std::string& relative, mode_t mode = 0755) const;
    void File(const std::string& relative, const std::string& text, mode_t mode = 0644) const;
    // A "#!/bin/sh" script that does nothing, executable.
    void Program(const std::string& relative) const;
    // A copy of the file at an absolute path, such as a built test program.
    void Copy(const std::string& from, const std::string& relative, mode_t mode = 0755) const;
    void Symlink(const std::string& target, const std::string& relative) const;
    void Fifo(const std::string& relative) const;

  private:
    void MakeParent(const std::string& relative) const;

    TemporaryFolder folder_;
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_FIXTURETREE_H
