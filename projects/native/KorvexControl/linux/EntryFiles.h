// The desktop entry files of the applications folders: the walk that lists
// every desktop-file ID, the lookup of one ID, and the reading of a file.
// Uses xdg/, POSIX file and folder calls and the standard library.
#ifndef OXBEL_KORVEX_LINUX_ENTRYFILES_H
#define OXBEL_KORVEX_LINUX_ENTRYFILES_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oxbel {
namespace korvex {
namespace linux_backend {

// The walk's bounds, so that it ends soon on any tree.  Real trees are a few
// levels deep; a specifier that the tool passes (63 bytes) names 31 at most.
constexpr int kMaxFolderDepth = 32;
// A link can lead anywhere, such as to "/", for the price of one name: the
// folders reached through links read this many names in all, per walk.  The
// folder in which the budget runs out, and every later folder reached through
// a link, gives nothing.
constexpr std::size_t kMaxNamesThroughLinks = 50000;
// And within this time from the walk's start: fifty thousand names of folders
// not in the page cache (a link to "/" on a busy disk) can take minutes.
constexpr std::chrono::milliseconds kMaxTimeThroughLinks{3000};

// The walk's bounds past links (the tests give smaller ones).
struct WalkLimits {
    std::size_t namesThroughLinks = kMaxNamesThroughLinks;
    std::chrono::milliseconds timeThroughLinks = kMaxTimeThroughLinks;
};

// What a walk or a lookup did, for the tests that bound its work.
struct WalkCost {
    std::size_t foldersRead = 0;      // folders whose names the walk read
    std::size_t foldersSearched = 0;  // folders in which the lookup looked for a candidate
};

// A folder that this process cannot search (a mode 444 folder of another
// user) is never read: its files cannot be opened, so it neither offers nor
// shadows an ID, in the list and in the lookup alike.  Nor is one that it
// cannot read.

// Every desktop-file ID of the applications folders (suffix ".desktop"
// included), each with the file that decides it, in byte order of the IDs.
// The folders go in the order given; the same folder given again is read
// once.  Within a folder its files come before its subfolders, which go in
// byte order; the first file found for an ID decides.  A subfolder is entered
// to kMaxFolderDepth levels, never on the kernel's virtual file systems (proc,
// sysfs, cgroup and the like).  A real subfolder is always entered; a
// subfolder reached through a link (or an applications folder that is itself
// a link, and all below it) is entered only when no path has reached that
// folder before in this walk, within kMaxNamesThroughLinks and kMaxTimeThroughLinks.
std::vector<std::pair<std::string, std::string>> ListEntryFiles(
    const std::vector<std::string>& folders, const WalkLimits& limits = {},
    WalkCost* cost = nullptr);

// The walk of ListEntryFiles, each ID given once, with its deciding file, to
// visit(id, folder, name, regular) in walk order (not sorted): folder is a
// descriptor of the file's folder, open during the call, so that the file
// name can be opened relative to it (ReadRegularFileAt); regular when the
// folder's listing says that name is a regular file (not a link).
using EntryFileVisit =
    std::function<void(std::string_view id, int folder, const char* name, bool regular)>;
void ForEachEntryFile(const std::vector<std::string>& folders, const EntryFileVisit& visit,
                      const WalkLimits& limits = {}, WalkCost* cost = nullptr);

// The file that decides a specifier's desktop-file ID in the applications
// folders (it may not be a valid entry), or empty: the file ListEntryFiles
// gives for that ID.  A "-" of the specifier stands for "/" only where that
// subfolder exists.  It looks only at the candidate files of that ID unless
// the first of them lies past a link, where it walks as ListEntryFiles does.
// With regular, whether the file was seen to be a regular file (not a link),
// as a folder's listing tells ReadRegularFileAt.
std::string FindEntryFile(const std::vector<std::string>& folders, std::string_view specifier,
                          const WalkLimits& limits = {}, WalkCost* cost = nullptr,
                          bool* regular = nullptr);

// A file larger than this is not an entry: real entries are a few KiB, the
// largest well under 100 KiB.  It bounds what one entry may cost to read and
// to parse.
constexpr std::size_t kMaxEntryFileBytes = std::size_t{512} * 1024;

// Reads a regular file of at most maxBytes whole; false for anything else (a
// FIFO, a device, a folder, a larger file) or when it cannot be read.  Never
// reads more than maxBytes + 1 bytes, and never blocks on a FIFO.  With
// seenRegular, as ReadRegularFileAt's listedRegular.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& data,
                     bool seenRegular = false);
// The same, of the file name in the folder of descriptor folder, read into
// buffer, whose size only grows (a buffer used again is not filled anew):
// data gives the file's bytes, in buffer.  With listedRegular (the folder's
// listing says name is a regular file), the file is read without asking for
// its status, unless a link has taken its place: a read that comes short of a
// page's end is its end.
bool ReadRegularFileAt(int folder, const char* name, bool listedRegular, std::size_t maxBytes,
                       std::string& buffer, std::string_view& data);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_ENTRYFILES_H
