// The pure parts of the /proc scan, on text of the test's own.
#include "linux/ProcessTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace oxbel::korvex::linux_backend;
using namespace std::string_literals;

// The whole name must be a number: "12a" is refused, not read as 12. A number too large for a
// process ID gives no value instead of a wrapped one.
TEST(ProcessIdOfName, TakesOnlyPositiveNumbers) {
    const struct {
        const char* name;
        std::optional<pid_t> pid;
    } cases[] = {{"1", 1},
                 {"4194304", 4194304},
                 {"0", std::nullopt},
                 {"-5", std::nullopt},
                 {"", std::nullopt},
                 {"self", std::nullopt},
                 {"12a", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessIdOfName(c.name), c.pid) << c.name;
    }
}

// The command name may itself hold parentheses and spaces, so only the last ")" ends it. In "12
// (a) S (b) Z 1" the name is "a) S (b" and the state Z, a zombie. Z, X and x are not live, nor is
// text with no state to read.
TEST(IsLiveStat, ReadsTheStateAfterTheLastParenthesis) {
    const struct {
        std::string_view stat;
        bool live;
    } cases[] = {{"12 (prog) S 1 12", true},
                 {"12 (prog) R 1", true},
                 {"12 (prog) Z 1 12", false},
                 {"12 (prog) X 1", false},
                 {"12 (prog) x 1", false},
                 {"12 (a) Z (b) S 1", true},  // a command name may hold ") Z "
                 {"12 (a) S (b) Z 1", false},
                 {"12 (prog)", false},
                 {"12 (prog) ", false},
                 {"12 prog S", false},
                 {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsLiveStat(c.stat), c.live) << c.stat;
    }
}

TEST(FirstCommandWords, SplitsAtNulBytes) {
    using Words = std::array<std::string_view, 2>;
    // The s suffix keeps the NUL bytes inside the literals, which a plain C string would end at.
    // An empty first word holds its place, and a last word without its NUL still counts.
    const struct {
        std::string cmdline;
        Words words;
    } cases[] = {{""s, {"", ""}},
                 {"/bin/sh\0/opt/script\0--x\0"s, {"/bin/sh", "/opt/script"}},
                 {"prog\0"s, {"prog", ""}},
                 {"\0second\0"s, {"", "second"}},
                 {"cut-short"s, {"cut-short", ""}},
                 {"a\0cut"s, {"a", "cut"}}};
    for (const auto& c : cases) {
        EXPECT_EQ(FirstCommandWords(c.cmdline), c.words);
    }
}

// Stands in for the file check, so that the cases need no files on disk.
bool NothingExists(const std::string&) {
    return false;
}
bool EverythingExists(const std::string&) {
    return true;
}

// The mark is taken off only if no file has the full name, since a file may really be called "prog
// (deleted)". It must be the very end of the text: with a space after it nothing is removed.
TEST(ExecutableOfLink, TakesOffTheKernelsDeletedMark) {
    EXPECT_EQ(ExecutableOfLink("/opt/prog (deleted)", NothingExists), "/opt/prog");
    EXPECT_EQ(ExecutableOfLink("/opt/prog (deleted)", EverythingExists), "/opt/prog (deleted)");
    EXPECT_EQ(ExecutableOfLink("/opt/prog", NothingExists), "/opt/prog");
    EXPECT_EQ(ExecutableOfLink("/opt/prog (deleted) ", NothingExists), "/opt/prog (deleted) ");
    EXPECT_EQ(ExecutableOfLink(" (deleted)", NothingExists), "");
    EXPECT_EQ(ExecutableOfLink("", NothingExists), "");
}

// An absolute word ignores the folder, and the folder "/" adds no second slash. When the folder is
// not an absolute path, the word is reached through the process's own cwd link in /proc.
TEST(CommandWordPath, ResolvesRelativeWordsAgainstTheProcessFolder) {
    EXPECT_EQ(CommandWordPath("/opt/prog", "/home/u", "12"), "/opt/prog");
    EXPECT_EQ(CommandWordPath("bin/prog", "/home/u", "12"), "/home/u/bin/prog");
    EXPECT_EQ(CommandWordPath("prog", "/", "12"), "/prog");
    EXPECT_EQ(CommandWordPath("prog", "not absolute", "12"), "/proc/12/cwd/prog");
}

}  // namespace
