// The walk of an applications folder, the lookup of one desktop-file ID, and
// the reading of an entry file.
#include "linux/EntryFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FixtureTree.h"

namespace {

namespace fs = std::filesystem;
using namespace oxbel::korvex::linux_backend;
using testing::ElementsAre;

std::vector<std::string> Ids(const std::string& folder) {
    std::vector<std::string> ids;
    for (const auto& idAndFile : ListEntryFiles(folder)) {
        ids.push_back(idAndFile.first);
    }
    return ids;
}

TEST(ReadRegularFile, ReadsOnlyRegularFiles) {
    korvextest::FixtureTree temp;
    temp.File("a.desktop", std::string("x\0y", 3));
    std::string data;
    EXPECT_TRUE(ReadRegularFile(temp.Path("a.desktop"), data));
    EXPECT_EQ(data, std::string("x\0y", 3));

    temp.Fifo("fifo.desktop");
    EXPECT_FALSE(ReadRegularFile(temp.Path("fifo.desktop"), data));  // and does not block
    EXPECT_FALSE(ReadRegularFile("/dev/zero", data));
    EXPECT_FALSE(ReadRegularFile(temp.Root(), data));
    EXPECT_FALSE(ReadRegularFile(temp.Path("absent"), data));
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

    const auto list = ListEntryFiles(apps.string() + "/");
    for (const auto& [id, file] : list) {
        const std::string specifier = id.substr(0, id.size() - 8);
        EXPECT_EQ(FindEntryFile(apps.string() + "/", specifier), file) << id;
    }
    EXPECT_THAT(
        list,
        ElementsAre(std::pair(std::string("a-b-c.desktop"), (apps / "a-b-c.desktop").string()),
                    std::pair(std::string("a-b-d.desktop"), (apps / "a/b/d.desktop").string()),
                    std::pair(std::string("x.desktop"), (apps / "x.desktop").string())));
    for (const char* none : {"a-b", "x.desktop-y", "self-a-b-c", "notes.txt", "a--b-c", "-a-b-c"}) {
        EXPECT_EQ(FindEntryFile(apps.string(), none), "") << none;
    }
    EXPECT_TRUE(ListEntryFiles(temp.Path("absent")).empty());
    EXPECT_EQ(FindEntryFile(temp.Path("absent"), "a-b-c"), "");
}

TEST(EntryFiles, TheWalkEntersAFolderAFewTimesAtMost) {
    // Folder f<i> links "a" and "b" to f<i+1>: 2^20 paths reach f20, which
    // holds one entry.  Each folder is entered kMaxFolderVisits times at most.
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
    const std::vector<std::string> ids = Ids(temp.Path("f0"));
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kMaxFolderVisits));
    std::string first;
    for (int i = 0; i < kLevels; ++i) {
        first += "a-";
    }
    EXPECT_EQ(ids.front(), first + "e.desktop");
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
    const std::string found = FindEntryFile(top, words);
    EXPECT_EQ(found.rfind(top + "/a/a/", 0), 0u) << found;  // the first in walk order
    EXPECT_EQ(fs::canonical(found), fs::canonical(temp.Path("f31/a.desktop")));
    EXPECT_EQ(FindEntryFile(top, words.substr(0, 62) + "b"), "");
}

}  // namespace
