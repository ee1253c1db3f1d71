// Finding programs in the program folders.
#include "linux/ProgramLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScratchTree.h"
#include "xdg/SearchPaths.h"

namespace {

namespace fs = std::filesystem;
using namespace oxbel::korvex::linux_backend;

TEST(FindProgram, NeverSearchesTheCurrentFolder) {
    korvextest::ScratchTree temp;
    temp.Write("bin/prog", "#!/bin/sh\n", true);
    temp.Write("bin/plain", "not executable\n");
    fs::create_directories(temp.path() / "bin/folder");
    const std::string bin = (temp.path() / "bin").string();
    const std::vector<std::string> folders{"/nonexistent", bin};

    EXPECT_EQ(FindProgram("prog", folders), bin + "/prog");
    EXPECT_EQ(FindProgram("prog", {bin + "//"}), bin + "/prog");
    EXPECT_EQ(FindProgram(bin + "/prog", {}), bin + "/prog");
    for (const char* missing : {"", "plain", "folder", "absent"}) {
        EXPECT_EQ(FindProgram(missing, folders), "") << missing;
    }
    EXPECT_EQ(FindProgram(bin + "/plain", {}), "");
    const fs::path before = fs::current_path();
    fs::current_path(temp.path());
    EXPECT_EQ(FindProgram("./bin/prog", folders), "");
    EXPECT_EQ(FindProgram("bin/prog", folders), "");
    EXPECT_EQ(FindProgram("prog", oxbel::korvex::xdg::ProgramFolders(".:bin:")), "");
    fs::current_path(before);
}

TEST(FindProgram, TakesTheFirstFolderThatHoldsIt) {
    korvextest::ScratchTree temp;
    temp.Write("a/prog", "not executable\n");
    temp.Write("b/prog", "#!/bin/sh\n", true);
    temp.Write("c/prog", "#!/bin/sh\n", true);
    const std::string root = temp.path().string();
    EXPECT_EQ(FindProgram("prog", {root + "/a", root + "/b", root + "/c"}), root + "/b/prog");
}

TEST(ProgramCache, LooksUpEachNameOnce) {
    korvextest::ScratchTree temp;
    const std::string bin = (temp.path() / "bin").string();
    const std::vector<std::string> folders{bin};
    ProgramCache cache(folders);
    const oxbel::korvex::xdg::ProgramFinder find = cache.Finder();
    EXPECT_EQ(find("prog"), "");
    temp.Write("bin/prog", "#!/bin/sh\n", true);
    temp.Write("bin/other", "#!/bin/sh\n", true);
    EXPECT_EQ(find("prog"), "");  // the first answer stands
    EXPECT_EQ(find("other"), bin + "/other");
}

}  // namespace
