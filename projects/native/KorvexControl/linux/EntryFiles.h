// The desktop entry files of an applications folder: the walk that lists
// every desktop-file ID, the lookup of one ID, and the reading of a file.
// Uses xdg/, POSIX file and folder calls and the standard library.
#ifndef OXBEL_KORVEX_LINUX_ENTRYFILES_H
#define OXBEL_KORVEX_LINUX_ENTRYFILES_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

// Links can reach one folder along many paths, as many as 2^N through N
// levels that each link twice to the next: the walk enters a folder at most
// this many times, so that it ends on any tree.
constexpr int kMaxFolderVisits = 16;

// Every desktop-file ID of one applications folder (suffix ".desktop"
// included), each with the file that decides it, in byte order of the IDs.
// The files of a folder come before its subfolders, which go in byte order;
// the first file found for an ID decides.  Links are followed, but a folder
// that is being walked is not entered again.
std::vector<std::pair<std::string, std::string>> ListEntryFiles(const std::string& folder);

// The file that decides a specifier's desktop-file ID in one applications
// folder (it may not be a valid entry), or empty.  A "-" of the specifier
// stands for "/" only where that subfolder exists.  It looks only at the
// candidate files of that ID, in the order of ListEntryFiles, so the two agree
// but for a folder that the walk entered kMaxFolderVisits times already.
std::string FindEntryFile(const std::string& folder, std::string_view specifier);

// Reads a regular file whole; false for anything else (a FIFO, a device, a
// folder) or when it cannot be read.  Never blocks on a FIFO.
bool ReadRegularFile(const std::string& path, std::string& data);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_ENTRYFILES_H
