// Files and scratch folders for the tests.
#ifndef KORVEX_TESTS_SUPPORT_TESTFILES_H
#define KORVEX_TESTS_SUPPORT_TESTFILES_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvextest {

// The file's bytes as they are; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Replaces the file's content, then sets its mode.
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);

// True for any entry, a dangling link included.
bool Exists(const std::string& path);

// The paths of the entries in `folder` whose names end in `suffix` (and are
// longer than it), in byte order; none when it cannot be read.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix);

// A new folder made by mkdtemp from `prefix` + "XXXXXX", named by its real
// path and removed with everything in it, links left unfollowed.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_TESTFILES_H
