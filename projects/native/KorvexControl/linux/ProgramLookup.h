// Finding programs in the program folders.  Uses xdg/, POSIX file status and
// the standard library.
#ifndef OXBEL_KORVEX_LINUX_PROGRAMLOOKUP_H
#define OXBEL_KORVEX_LINUX_PROGRAMLOOKUP_H

#include <map>
#include <string>
#include <vector>

#include "xdg/DesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

// Whether the path names a file, not a folder, that this process may execute
// and that has an execute bit.
bool IsExecutableFile(const std::string& path);

// The absolute path of an executable program, or empty.  A name with a "/" is
// taken as it is when absolute and is missing when relative; any other name is
// looked up in the folders, in order.
std::string FindProgram(const std::string& program, const std::vector<std::string>& folders);

// A finder for the entries of one listing, which share a few programs: each
// name is looked up once.  The finder refers to this object.
class ProgramCache {
  public:
    explicit ProgramCache(const std::vector<std::string>& folders) : folders_(folders) {}

    xdg::ProgramFinder Finder();

  private:
    const std::vector<std::string>& folders_;
    std::map<std::string, std::string> found_;
};

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_PROGRAMLOOKUP_H
