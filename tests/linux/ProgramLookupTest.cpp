// Finding programs in the program folders.
#include "linux/ProgramLookup.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "xdg/SearchPaths.h"

namespace {

namespace fs = std::filesystem;
using namespace oxbel::korvex::linux_backend;

// The folder list holds one that doesn't exist, which is passed over without ending the search.
TEST(FindProgram, NeverSearchesTheCurrentFolder) {
    korvextest::FixtureTree temp;
    temp.File("bin/prog", "#!/bin/sh\n", 0755);
    temp.File("bin/plain", "not executable\n");
    temp.Folder("bin/folder");
    const std::string bin = temp.Path("bin");
    const std::vector<std::string> folders{"/nonexistent", bin};

    EXPECT_EQ(FindProgram("prog", folders), bin + "/prog");
    // Slashes at the end of a folder don't show up in the result.
    EXPECT_EQ(FindProgram("prog", {bin + "//"}), bin + "/prog");
    // An absolute path needs no folders, but it must still name an executable file, as the "plain"
    // check below shows.
    EXPECT_EQ(FindProgram(bin + "/prog", {}), bin + "/prog");
    // The empty name must not yield the folder itself, and "folder" must fail although directories
    // usually have execute bits.
    for (const char* missing : {"", "plain", "folder", "absent"}) {
        EXPECT_EQ(FindProgram(missing, folders), "") << missing;
    }
    EXPECT_EQ(FindProgram(bin + "/plain", {}), "");
    const fs::path before = fs::current_path();
    // From here "./bin/prog" and "bin/prog" do exist relative to the current folder, so an empty
    // answer shows that they are refused and not just absent.
    fs::current_path(temp.Root());
    EXPECT_EQ(FindProgram("./bin/prog", folders), "");
    EXPECT_EQ(FindProgram("bin/prog", folders), "");
    // All three entries of this path, ".", "bin" and the empty one at the end, depend on the
    // current folder; "bin" would lead to the program if it were kept.
    EXPECT_EQ(FindProgram("prog", oxbel::korvex::xdg::ProgramFolders(".:bin:")), "");
    // The current folder belongs to the whole process, so later tests would inherit the change.
    fs::current_path(before);
}

TEST(FindProgram, TakesTheFirstFolderThatHoldsIt) {
    korvextest::FixtureTree temp;
    // A file of the right name without execute permission doesn't end the search; it goes on to b,
    // and c comes too late.
    temp.File("a/prog", "not executable\n");
    temp.File("b/prog", "#!/bin/sh\n", 0755);
    temp.File("c/prog", "#!/bin/sh\n", 0755);
    const std::string root = temp.Root();
    EXPECT_EQ(FindProgram("prog", {root + "/a", root + "/b", root + "/c"}), root + "/b/prog");
}

// Only a regular file is a program, whatever the bits of a FIFO, a socket or
// a device, found by name in a folder or named by its path.
TEST(FindProgram, OnlyARegularFileIsAProgram) {
    korvextest::FixtureTree temp;
    temp.Folder("bin");
    const std::string bin = temp.Path("bin");
    ASSERT_EQ(mkfifo((bin + "/fifo").c_str(), 0755), 0);
    ASSERT_EQ(mknod((bin + "/device").c_str(), S_IFCHR | 0755, makedev(1, 3)), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = bin + "/socket";
    // Strictly less, so that the zeroed array keeps a NUL after the copied path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding creates the socket's file, which stays after the descriptor is closed.
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
    const std::vector<std::string> folders{bin};
    ProgramCache cache(folders);
    const oxbel::korvex::xdg::ProgramFinder find = cache.Finder();
    for (const char* name : {"fifo", "device", "socket"}) {
        // The umask may have taken bits off at creation. With 0755 set outright, the file's type
        // is the one reason left to refuse it.
        ASSERT_EQ(chmod((bin + "/" + name).c_str(), 0755), 0);
        EXPECT_FALSE(IsExecutableFile(bin + "/" + name)) << name;
        EXPECT_EQ(FindProgram(name, folders), "") << name;
        EXPECT_EQ(FindProgram(bin + "/" + name, {}), "") << name;
        EXPECT_EQ(find(name), "") << name;
    }
}

TEST(ProgramCache, LooksUpEachNameOnce) {
    korvextest::FixtureTree temp;
    const std::string bin = temp.Path("bin");
    const std::vector<std::string> folders{bin};
    ProgramCache cache(folders);
    const oxbel::korvex::xdg::ProgramFinder find = cache.Finder();
    // A miss is remembered like a hit, so the file created next doesn't change the answer for this
    // name.
    EXPECT_EQ(find("prog"), "");
    temp.File("bin/prog", "#!/bin/sh\n", 0755);
    temp.File("bin/other", "#!/bin/sh\n", 0755);
    EXPECT_EQ(find("prog"), "");  // the first answer stands
    // A name not asked for before is looked up afresh, which shows that the folder is searchable
    // by now and that the empty answer for "prog" came from the cache.
    EXPECT_EQ(find("other"), bin + "/other");
}

}  // namespace
