// The walk of an applications folder, the lookup of one desktop-file ID, and
// the reading of an entry file.
#include "linux/EntryFiles.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "TestCgroups.h"

namespace {

namespace fs = std::filesystem;
using namespace oxbel::korvex::linux_backend;
using testing::ElementsAre;

std::vector<std::string> Ids(const std::vector<std::string>& folders) {
    std::vector<std::string> ids;
    for (const auto& idAndFile : ListEntryFiles(folders)) {
        ids.push_back(idAndFile.first);
    }
    return ids;
}

// Every listed ID is found, as the file the list gives; each of `unlisted`
// names nothing.
void ExpectLookupAgrees(const std::vector<std::string>& folders,
                        const std::vector<std::string>& unlisted) {
    for (const auto& [id, file] : ListEntryFiles(folders)) {
        EXPECT_EQ(FindEntryFile(folders, id.substr(0, id.size() - 8)), file) << id;
    }
    for (const std::string& specifier : unlisted) {
        EXPECT_EQ(FindEntryFile(folders, specifier), "") << specifier;
    }
}

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheBound) {
    korvextest::FixtureTree temp;
    temp.File("a.desktop", std::string("x\0y", 3));
    std::string data;
    EXPECT_TRUE(ReadRegularFile(temp.Path("a.desktop"), 3, data));
    EXPECT_EQ(data, std::string("x\0y", 3));
    EXPECT_FALSE(ReadRegularFile(temp.Path("a.desktop"), 2, data));
    EXPECT_EQ(data, "");

    temp.Fifo("fifo.desktop");
    EXPECT_FALSE(ReadRegularFile(temp.Path("fifo.desktop"), 100, data));  // and does not block
    EXPECT_FALSE(ReadRegularFile("/dev/zero", 100, data));
    EXPECT_FALSE(ReadRegularFile(temp.Root(), 100, data));
    EXPECT_FALSE(ReadRegularFile(temp.Path("absent"), 100, data));
    // Its size says 0, yet it holds more than 16 bytes.
    EXPECT_FALSE(ReadRegularFile("/proc/self/maps", 16, data));
    EXPECT_EQ(data, "");
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Read relative to its folder, listed as regular or not, read or refused, a
// file leaves no descriptor open.
TEST(ReadRegularFile, ReadingRelativeToTheFolderClosesTheFile) {
    korvextest::FixtureTree temp;
    temp.File("a.desktop", "[Desktop Entry]\n");
    const int folder = open(temp.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const std::size_t before = OpenDescriptors();
    std::string buffer;
    std::string_view data;
    for (const bool listedRegular : {true, false}) {
        EXPECT_TRUE(ReadRegularFileAt(folder, "a.desktop", listedRegular, 100, buffer, data));
        EXPECT_EQ(data, "[Desktop Entry]\n");
        EXPECT_FALSE(ReadRegularFileAt(folder, "a.desktop", listedRegular, 3, buffer, data));
    }
    EXPECT_EQ(OpenDescriptors(), before);
    close(folder);
}

// A file whose size says nothing (a file of /proc, size 0) is read to its end,
// however many reads that takes: 1500 mappings make /proc/self/maps many
// pages, which the kernel gives a page a read, and more than the room of the
// first reads (64 KiB).
TEST(ReadRegularFile, ReadsAFileOfNoSizeToItsEnd) {
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<void*> maps;
    for (int i = 0; i < 1500; ++i) {
        // Alternate protections, so that neighbours do not merge.
        maps.push_back(mmap(nullptr, static_cast<std::size_t>(page),
                            i % 2 == 0 ? PROT_READ : PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                            0));
        ASSERT_NE(maps.back(), MAP_FAILED);
    }
    std::string data;
    EXPECT_TRUE(ReadRegularFile("/proc/self/maps", std::size_t{1} << 20, data));
    EXPECT_GE(std::count(data.begin(), data.end(), '\n'), 1500);
    EXPECT_GT(data.size(), std::size_t{65536});
    for (void* map : maps) {
        munmap(map, static_cast<std::size_t>(page));
    }
}

TEST(ReadRegularFile, ASparseFileOfTwoGibibytesIsNotRead) {
    korvextest::FixtureTree temp;
    temp.File("big.desktop", "");
    fs::resize_file(temp.Path("big.desktop"), std::uintmax_t{2} << 30);
    std::string data;
    EXPECT_FALSE(ReadRegularFile(temp.Path("big.desktop"), kMaxEntryFileBytes, data));
    EXPECT_LE(data.capacity(), kMaxEntryFileBytes);
}

TEST(EntryFiles, LookupAndListAgreeOnWhichFileDecides) {
    korvextest::FixtureTree temp;
    const fs::path apps = temp.Path("applications");
    temp.File("applications/a-b-c.desktop", "top");
    temp.File("applications/a/b-c.desktop", "shadowed by the top file");
    temp.File("applications/a/b/d.desktop", "nested");
    temp.File("applications/a-b/d.desktop", "shadowed: subfolder a comes before a-b");
    temp.File("applications/x.desktop/y.desktop", "inside a folder named like an entry");
    temp.File("applications/notes.txt", "not an entry");
    temp.Symlink(".", "applications/self");
    temp.Symlink("..", "applications/a/up");

    const std::vector<std::string> folders = {apps.string() + "/"};
    const auto list = ListEntryFiles(folders);
    EXPECT_THAT(
        list,
        ElementsAre(std::pair(std::string("a-b-c.desktop"), (apps / "a-b-c.desktop").string()),
                    std::pair(std::string("a-b-d.desktop"), (apps / "a/b/d.desktop").string()),
                    std::pair(std::string("x.desktop"), (apps / "x.desktop").string())));
    ExpectLookupAgrees(folders,
                       {"a-b", "x.desktop-y", "self-a-b-c", "notes.txt", "a--b-c", "-a-b-c"});
    EXPECT_TRUE(ListEntryFiles({temp.Path("absent")}).empty());
    EXPECT_EQ(FindEntryFile({temp.Path("absent")}, "a-b-c"), "");
}

TEST(EntryFiles, TheWalkReadsAFolderOnceWhateverPathReachesIt) {
    // Folder f<i> links "a" and "b" to f<i+1>: 2^20 paths reach f20, which
    // holds one entry.  Each folder is read once, by the first path.
    korvextest::FixtureTree temp;
    constexpr int kLevels = 20;
    const auto folder = [](int i) { return "f" + std::to_string(i); };
    for (int i = 0; i <= kLevels; ++i) {
        temp.Folder(folder(i));
    }
    for (int i = 0; i < kLevels; ++i) {
        temp.Symlink(temp.Path(folder(i + 1)), folder(i) + "/a");
        temp.Symlink(temp.Path(folder(i + 1)), folder(i) + "/b");
    }
    temp.File("f20/e.desktop", "");
    std::string first;
    for (int i = 0; i < kLevels; ++i) {
        first += "a-";
    }
    const std::vector<std::string> folders = {temp.Path("f0")};
    EXPECT_THAT(Ids(folders), ElementsAre(first + "e.desktop"));
    ExpectLookupAgrees(folders, {"b-" + first.substr(2) + "e", first.substr(2) + "b-e"});
}

// Links into the same folders from two applications folders, and between
// them; the same folder named again, through a link and with a slash.
TEST(EntryFiles, LinksAcrossFoldersAndRepeatedFoldersAgree) {
    korvextest::FixtureTree temp;
    temp.File("one/applications/top.desktop", "");
    temp.File("one/applications/real/r.desktop", "");
    temp.File("store/s.desktop", "");
    temp.File("store/deep/d.desktop", "");
    temp.File("two/applications/t.desktop", "");
    temp.File("two/applications/sub/u.desktop", "");
    temp.Symlink("../../store", "one/applications/a");
    temp.Symlink("../../store", "one/applications/b");
    temp.Symlink("../../two/applications/sub", "one/applications/c");
    temp.Symlink("../../store/deep", "two/applications/deep");
    temp.Symlink("../one/applications/real", "two/applications/real");
    temp.Symlink("one", "alias");
    // An applications folder that is itself a link, to a folder read before.
    temp.Symlink("store", "linked");
    const std::vector<std::string> folders = {
        temp.Path("one/applications"), temp.Path("alias/applications"),
        temp.Path("one/applications//"), temp.Path("two/applications"), temp.Path("linked")};
    EXPECT_THAT(Ids(folders),
                ElementsAre("a-deep-d.desktop", "a-s.desktop", "c-u.desktop", "real-r.desktop",
                            "sub-u.desktop", "t.desktop", "top.desktop"));
    ExpectLookupAgrees(folders, {"b-s", "b-deep-d", "deep-d", "s"});
}

TEST(EntryFiles, TheWalkStopsAtItsDepth) {
    korvextest::FixtureTree temp;
    std::string folder = "apps";
    std::string id;
    std::vector<std::string> expected;
    for (int depth = 0; depth <= kMaxFolderDepth + 2; ++depth) {
        temp.File(folder + "/e.desktop", "");
        if (depth <= kMaxFolderDepth) {
            expected.push_back(id + "e.desktop");
        }
        folder += "/d";
        id += "d-";
    }
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> folders = {temp.Path("apps")};
    EXPECT_EQ(Ids(folders), expected);
    ExpectLookupAgrees(folders, {id.substr(0, id.size() - 2) + "e", id + "e"});
    // The depth the README gives, 32, for the list and the lookup alike: the
    // entry 32 folders down is found, the one 33 down by neither.
    std::string d32;
    for (int depth = 0; depth < 32; ++depth) {
        d32 += "d-";
    }
    EXPECT_NE(FindEntryFile(folders, d32 + "e"), "");
    EXPECT_EQ(FindEntryFile(folders, d32 + "d-e"), "");
    EXPECT_EQ(std::count(expected.begin(), expected.end(), d32 + "e.desktop"), 1);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), d32 + "d-e.desktop"), 0);
}

// The kernel's virtual file systems hold no entries, but endless trees.
TEST(EntryFiles, TheWalkDoesNotEnterVirtualFileSystems) {
    korvextest::FixtureTree temp;
    temp.File("apps/e.desktop", "");
    temp.Symlink("/proc", "apps/p");
    temp.Symlink("/sys", "apps/s");
    const std::vector<std::string> folders = {temp.Path("apps"), "/proc", "/sys/kernel"};
    EXPECT_THAT(Ids(folders), ElementsAre("e.desktop"));
    EXPECT_EQ(FindEntryFile({"/proc/self"}, "status"), "");
}

// Nor does the lookup take a name of the ID's own file from a folder of one:
// a cgroup folder "app.desktop" directly in an applications folder that is a
// cgroup.
TEST(EntryFiles, TheLookupTakesNothingFromAVirtualFileSystem) {
    const korvextest::ScratchCgroup cgroup(korvextest::CgroupTree::kUnified);
    if (!cgroup.Unusable().empty()) {
        GTEST_SKIP() << cgroup.Unusable();
    }
    ASSERT_FALSE(cgroup.Make("app.desktop").empty());
    EXPECT_TRUE(ListEntryFiles({cgroup.Root()}).empty());
    EXPECT_EQ(FindEntryFile({cgroup.Root()}, "app"), "");
}

// Past a link the walk reads a budget of names: the folder in which it runs
// out, and every later folder past a link, give nothing; real folders do.
TEST(EntryFiles, FoldersPastLinksReadABudgetOfNames) {
    korvextest::FixtureTree temp;
    temp.File("store/many/e.desktop", "");
    // The README's budget, 50,000 names, and one more.
    for (std::size_t i = 0; i < 50000; ++i) {
        temp.Symlink("x", "store/many/n" + std::to_string(i));
    }
    temp.File("store/few/e.desktop", "");
    temp.File("apps/real/e.desktop", "");
    temp.File("apps/zreal/e.desktop", "");
    temp.Symlink("../store/few", "apps/afew");
    temp.Symlink("../store/many", "apps/bmany");
    temp.Symlink("../store/few", "apps/cfew");
    temp.Symlink("../store/few", "apps/real/z");
    temp.Symlink("../store/few", "apps/zreal/z");
    const std::vector<std::string> folders = {temp.Path("apps")};
    EXPECT_THAT(Ids(folders), ElementsAre("afew-e.desktop", "real-e.desktop", "zreal-e.desktop"));
    ExpectLookupAgrees(folders, {"bmany-e", "cfew-e", "real-z-e", "zreal-z-e"});

    // Exactly the budget, with afew's one name: the folder is read whole, and
    // the budget is spent for every later folder past a link.
    fs::remove(temp.Path("store/many/n0"));
    fs::remove(temp.Path("store/many/n1"));
    EXPECT_THAT(Ids(folders), ElementsAre("afew-e.desktop", "bmany-e.desktop", "real-e.desktop",
                                          "zreal-e.desktop"));
    ExpectLookupAgrees(folders, {"cfew-e", "real-z-e", "zreal-z-e"});

    // Without the folder of many names, the same tree reads everything.
    fs::remove_all(temp.Path("store/many"));
    temp.File("store/many/e.desktop", "");
    EXPECT_THAT(Ids(folders), ElementsAre("afew-e.desktop", "bmany-e.desktop", "real-e.desktop",
                                          "zreal-e.desktop"));
}

// Past a link the walk reads within a time from its start, 3 s by default: a
// walk whose time has run out reads only real folders, and so does the lookup.
TEST(EntryFiles, FoldersPastLinksAreReadWithinATime) {
    EXPECT_EQ(WalkLimits().timeThroughLinks, std::chrono::milliseconds(3000));
    korvextest::FixtureTree temp;
    temp.File("apps/real/e.desktop", "");
    temp.File("store/s.desktop", "");
    temp.Symlink("../store", "apps/linked");
    const std::vector<std::string> folders = {temp.Path("apps")};
    WalkLimits spent;
    spent.timeThroughLinks = std::chrono::milliseconds(-1);
    std::vector<std::string> ids;
    for (const auto& idAndFile : ListEntryFiles(folders, spent)) {
        ids.push_back(idAndFile.first);
    }
    EXPECT_THAT(ids, ElementsAre("real-e.desktop"));
    EXPECT_EQ(FindEntryFile(folders, "linked-s", spent), "");
    EXPECT_EQ(FindEntryFile(folders, "real-e", spent), temp.Path("apps/real/e.desktop"));
    EXPECT_THAT(Ids(folders), ElementsAre("linked-s.desktop", "real-e.desktop"));
}

// An applications folder named again by other paths (a trailing "/.", a link
// to it) is read once, and searched once by a lookup: it and its subfolder.
TEST(EntryFiles, AnApplicationsFolderNamedByManyPathsIsReadOnce) {
    korvextest::FixtureTree temp;
    temp.File("apps/e.desktop", "");
    temp.Folder("apps/sub");
    temp.Symlink("apps", "alias");
    const std::vector<std::string> folders = {temp.Path("apps"), temp.Path("apps") + "/.",
                                              temp.Path("alias")};
    WalkCost listed;
    EXPECT_EQ(ListEntryFiles(folders, {}, &listed).size(), 1u);
    EXPECT_EQ(listed.foldersRead, 2u);
    WalkCost looked;
    EXPECT_EQ(FindEntryFile(folders, "sub-absent", {}, &looked), "");
    EXPECT_EQ(looked.foldersSearched, 2u);
}

TEST(EntryFiles, ManyDashesCostOnlyTheFoldersThatExist) {
    // Folder f<i> links "a" to f<i+1> and "a-a" to f<i+2>, so a specifier of
    // 32 dash-separated words reaches f31 in Fibonacci(32) ways.  Each folder
    // is searched once per position in the specifier.
    korvextest::FixtureTree temp;
    constexpr int kWords = 32;
    const auto folder = [](int i) { return "f" + std::to_string(i); };
    for (int i = 0; i <= kWords; ++i) {
        temp.Folder(folder(i));
    }
    for (int i = 0; i < kWords; ++i) {
        temp.Symlink(temp.Path(folder(i + 1)), folder(i) + "/a");
        if (i + 2 <= kWords) {
            temp.Symlink(temp.Path(folder(i + 2)), folder(i) + "/a-a");
        }
    }
    temp.File("f31/a.desktop", "");
    std::string words = "a";
    for (int i = 1; i < kWords; ++i) {
        words += "-a";
    }
    ASSERT_EQ(words.size(), 63u);
    const std::string top = temp.Path("f0");
    WalkCost cost;
    const std::string found = FindEntryFile({top}, words, {}, &cost);
    EXPECT_EQ(found.rfind(top + "/a/a/", 0), 0u) << found;  // the first in walk order
    EXPECT_EQ(fs::canonical(found), fs::canonical(temp.Path("f31/a.desktop")));
    // Each of the 33 folders is searched at its one position of the
    // specifier, once for each depth it is reached at (33 at most); searching
    // each path would take Fibonacci(32), over two million.
    EXPECT_LE(cost.foldersSearched, 33u * 33u);
    cost = {};
    EXPECT_EQ(FindEntryFile({top}, words.substr(0, 62) + "b", {}, &cost), "");
    EXPECT_LE(cost.foldersSearched, 33u * 33u);
}

}  // namespace
