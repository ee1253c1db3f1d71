// Finding programs in the program folders.
#include "linux/ProgramLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "xdg/SearchPaths.h"

namespace {

namespace fs = std::filesystem;
using namespace oxbel::korvex::linux_backend;

// Each name that must not be found differs in one way: "plain" lacks the execute permission,
// "folder" is no regular file, "absent" does not exist. A missing folder earlier in the list does
// not stop the search.
TEST(FindProgram, NeverSearchesTheCurrentFolder) {
    korvextest::FixtureTree temp;
    temp.File("bin/prog", "#!/bin/sh\n", 0755);
    temp.File("bin/plain", "not executable\n");
    temp.Folder("bin/folder");
    const std::string bin = temp.Path("bin");
    const std::vector<std::string> folders{"/nonexistent", bin};

    EXPECT_EQ(FindProgram("prog", folders), bin + "/prog");
    EXPECT_EQ(FindProgram("prog", {bin + "//"}), bin + "/prog");
    // An absolute path is checked by itself, without the folders.
    EXPECT_EQ(FindProgram(bin + "/prog", {}), bin + "/prog");
    for (const char* missing : {"", "plain", "folder", "absent"}) {
        EXPECT_EQ(FindProgram(missing, folders), "") << missing;
    }
    EXPECT_EQ(FindProgram(bin + "/plain", {}), "");
    const fs::path before = fs::current_path();
    // From here the relative names do lead to an executable, so an empty answer shows they were
    // refused and not merely missing.
    fs::current_path(temp.Root());
    EXPECT_EQ(FindProgram("./bin/prog", folders), "");
    EXPECT_EQ(FindProgram("bin/prog", folders), "");
    EXPECT_EQ(FindProgram("prog", oxbel::korvex::xdg::ProgramFolders(".:bin:")), "");
    // The current folder belongs to the whole process and is put back for the tests that follow.
    fs::current_path(before);
}

// A file that cannot be executed does not end the search: "a" is passed over, and "b" wins over
// "c" by order alone.
TEST(FindProgram, TakesTheFirstFolderThatHoldsIt) {
    korvextest::FixtureTree temp;
    temp.File("a/prog", "not executable\n");
    temp.File("b/prog", "#!/bin/sh\n", 0755);
    temp.File("c/prog", "#!/bin/sh\n", 0755);
    const std::string root = temp.Root();
    EXPECT_EQ(FindProgram("prog", {root + "/a", root + "/b", root + "/c"}), root + "/b/prog");
}

// "Not found" is remembered like any other answer, so a program that appears later stays unknown
// to this cache. "other" is found because it is first asked for after its file exists.
TEST(ProgramCache, LooksUpEachNameOnce) {
    korvextest::FixtureTree temp;
    const std::string bin = temp.Path("bin");
    const std::vector<std::string> folders{bin};
    ProgramCache cache(folders);
    const oxbel::korvex::xdg::ProgramFinder find = cache.Finder();
    EXPECT_EQ(find("prog"), "");
    temp.File("bin/prog", "#!/bin/sh\n", 0755);
    temp.File("bin/other", "#!/bin/sh\n", 0755);
    EXPECT_EQ(find("prog"), "");  // the first answer stands
    EXPECT_EQ(find("other"), bin + "/other");
}

}  // namespace
