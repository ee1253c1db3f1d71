// Finding programs in the program folders.  Uses xdg/, POSIX file status and
// the standard library.
#ifndef OXBEL_KORVEX_LINUX_PROGRAMLOOKUP_H
#define OXBEL_KORVEX_LINUX_PROGRAMLOOKUP_H

#include <string>
#include <unordered_map>
#include <vector>

#include "xdg/DesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

// Whether the path names a regular file that this process may execute and
// that has an execute bit (a FIFO, a device or a socket is never a program,
// whatever its bits).
bool IsExecutableFile(const std::string& path);

// The absolute path of an executable program, or empty.  A name with a "/" is
// taken as it is when absolute and is missing when relative; any other name is
// looked up in the folders, in order.
std::string FindProgram(const std::string& program, const std::vector<std::string>& folders);

// A finder for the entries of one listing, which share a few programs: each
// name is looked up once, and each folder is opened once, when first needed,
// so that a name costs one status call per folder searched (and one access
// check where it is found); a folder that cannot be opened costs an attempt
// per name.  The finder refers to this object.
class ProgramCache {
  public:
    explicit ProgramCache(const std::vector<std::string>& folders);
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    xdg::ProgramFinder Finder();

    // How many names it has looked up in the folders.
    std::size_t Searches() const { return searches_; }

  private:
    std::string Search(const std::string& program);

    const std::vector<std::string>& folders_;
    std::vector<int> descriptors_;  // of folders_, -1 until opened
    std::unordered_map<std::string, std::string> found_;
    std::size_t searches_ = 0;
};

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_PROGRAMLOOKUP_H
