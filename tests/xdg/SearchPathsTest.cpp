// The XDG data folders and the program folders from given values, and the
// joining of paths.
#include "xdg/SearchPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace oxbel::korvex::xdg;
using testing::ElementsAre;
using testing::IsEmpty;

// Trailing slashes on the folder collapse into one, and an empty folder acts as the root. An empty
// name leaves the folder with its slash.
TEST(JoinPath, PutsExactlyOneSlashBetween) {
    const struct {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a///", "b", "/a/b"},
                 {"/", "b", "/b"},    {"", "b", "/b"},      {"/a", "b/c", "/a/b/c"},
                 {"/a/", "", "/a/"}};
    for (const auto& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
    }
}

// A null list brings the built-in folders, but an empty one means no folders. In the last case the
// empty entries, "." and "bin" are dropped, and "/b/" keeps its slash.
TEST(ProgramFolders, OnlyAbsoluteEntriesCount) {
    EXPECT_THAT(ProgramFolders(nullptr), ElementsAre("/usr/local/bin", "/usr/bin", "/bin"));
    EXPECT_THAT(ProgramFolders(""), IsEmpty());
    EXPECT_THAT(ProgramFolders(":.:bin:/a::/b/:"), ElementsAre("/a", "/b/"));
}

TEST(ApplicationFolders, FollowTheXdgDefaultsOrTheCatalog) {
    EXPECT_THAT(ApplicationFolders(nullptr, "/home/u", nullptr, nullptr),
                ElementsAre("/home/u/.local/share/applications", "/usr/local/share/applications",
                            "/usr/share/applications"));
    // Empty values count as unset here, unlike the empty list given to ProgramFolders.
    EXPECT_THAT(ApplicationFolders("", "/home/u/", "", ""),
                ElementsAre("/home/u/.local/share/applications", "/usr/local/share/applications",
                            "/usr/share/applications"));
    // An absolute third value replaces the folder under home; empty and relative entries of the
    // fourth are skipped.
    EXPECT_THAT(ApplicationFolders("", "/h", "/x/", ":rel:/y//:"),
                ElementsAre("/x/applications", "/y/applications"));
    // With neither value usable there is no per-user folder. The cast lets the list deduce one
    // element type.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative"}) {
        EXPECT_THAT(ApplicationFolders(nullptr, home, "relative", "/s"),
                    ElementsAre("/s/applications"));
    }
    // A first value with entries replaces all the other sources, and its "/" entry gives
    // "/applications".
    EXPECT_THAT(ApplicationFolders("/c1:rel::/", "/h", "/x", "/y"),
                ElementsAre("/c1/applications", "/applications"));
}

}  // namespace
