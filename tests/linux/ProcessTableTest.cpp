// The pure parts of the /proc scan, on text of the test's own; and, as root,
// the scan of processes run under other user IDs.
#include "linux/ProcessTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FixtureTree.h"
#include "Processes.h"

namespace {

using namespace oxbel::korvex::linux_backend;
using namespace std::string_literals;

// The whole name must be a number, so "12a" is refused and not read as 12. The last row is too
// large even for 64 bits and must give nothing, not a wrapped or clamped ID.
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

// The command name stands in parentheses and may itself hold parentheses and spaces, so the state
// is looked for after the last ")". In "12 (a) S (b) Z 1" a search from the first one would find S
// and call a zombie live.
TEST(IsLiveStat, ReadsTheStateAfterTheLastParenthesis) {
    const struct {
        std::string_view stat;
        // False for the states Z, X and x, and also for text that is cut short or has no
        // parentheses, where no state can be read.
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

TEST(LiveProcessRealUid, ReadsTheRealUidOfALiveProcess) {
    // Leaves out the State and Uid lines, so that a row can omit either one or give them in the
    // other order.
    const std::string head = "Name:\tprog\nUmask:\t0022\n";
    const struct {
        std::string status;
        // The first of the four numbers on the Uid line is the real user ID: "1000 0 0 0" gives
        // 1000 and "0 1000 1000 1000" gives 0. The range ends at 4294967295; one more no longer
        // fits 32 bits and gives nothing, where wrapping would give 0, which is root. A dead
        // process and an unreadable text both give no value.
        std::optional<uid_t> uid;
    } cases[] = {
        {head + "State:\tS (sleeping)\nTgid:\t12\nUid:\t1000\t0\t0\t0\nGid:\t5\n", 1000},
        {head + "State:\tR (running)\nUid:\t0\t1000\t1000\t1000\n", 0},
        {"Uid:\t4294967295\t0\t0\t0\nState:\tI (idle)\n", 4294967295u},
        {head + "State:\tZ (zombie)\nUid:\t1000\t1000\t1000\t1000\n", std::nullopt},
        {head + "State:\tX (dead)\nUid:\t1000\t1000\t1000\t1000\n", std::nullopt},
        {head + "State:\tS (sleeping)\n", std::nullopt},
        {head + "Uid:\t1000\t1000\t1000\t1000\n", std::nullopt},
        {head + "State:\tS (sleeping)\nUid:\t\t0\n", std::nullopt},
        {head + "State:\tS (sleeping)\nUid:\t12x\t0\n", std::nullopt},
        {head + "State:\tS (sleeping)\nUid:\t4294967296\t0\n", std::nullopt},
        // The name is escaped by the kernel, but a line must start with the key.
        {"Name:\tUid:\t0\nState:\tS (sleeping)\nUid:\t7\t7\t7\t7\n", 7},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LiveProcessRealUid(c.status), c.uid) << c.status;
    }
}

// The caller's processes are those of its real user ID, whatever their
// effective one.
TEST(ForEachProcessOf, SeesOnlyProcessesOfTheCallersRealUid) {
    // Starting processes under foreign user IDs needs root; for others the test is skipped, not
    // failed.
    if (geteuid() != 0) {
        GTEST_SKIP() << "other users' processes are started only as root";
    }
    // Sleeps far longer than the test takes, so the processes are still there for the scan and
    // have to be stopped at the end.
    const std::vector<std::string> sleep = {"/bin/sleep", "1000"};
    const uid_t own = getuid();
    const uid_t other = korvextest::kOtherUid;
    const pid_t mine = korvextest::StartWithUserIds(sleep, own, own);
    // This one and realOther are the telling cases, with real and effective IDs crossed. A scan
    // that went by the effective ID would miss this one and list realOther.
    const pid_t effectiveOther = korvextest::StartWithUserIds(sleep, own, other);
    const pid_t theirs = korvextest::StartWithUserIds(sleep, other, other);
    const pid_t realOther = korvextest::StartWithUserIds(sleep, other, own);
    ASSERT_THAT((std::vector<pid_t>{mine, effectiveOther, theirs, realOther}),
                ::testing::Each(::testing::Gt(0)));

    // Other tests may run sleep too: only these four are looked at.
    const std::vector<pid_t> seen = ProcessesRunning(RealPath("/bin/sleep"));
    // A superset, not equality, because a sleep started elsewhere under the same user may be
    // listed too.
    EXPECT_THAT(seen, ::testing::IsSupersetOf({mine, effectiveOther}));
    EXPECT_THAT(seen, ::testing::Not(::testing::Contains(theirs)));
    EXPECT_THAT(seen, ::testing::Not(::testing::Contains(realOther)));
    EXPECT_TRUE(korvextest::StopAllChildren(std::chrono::seconds(10)));
}

// A process whose executable link the caller may not read (its own, run from
// a file it may execute but not read, so not dumpable) is seen by its command
// line: only a process without any executable (a kernel thread) is passed.
TEST(ForEachProcessOf, SeesAnOwnProcessWhoseExecutableLinkIsUnreadable) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the processes of another user are started only as root";
    }
    const korvextest::FixtureTree tree("/tmp/kvp-");
    // Mode 0111 gives the right to execute but not to read, which is what makes the running
    // process not dumpable.
    tree.Copy("/bin/sleep", "idle", 0111);
    // The other user has to get through this folder to run the copy in it.
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    const std::string program = tree.Path("idle");
    const uid_t other = korvextest::kOtherUid;
    const pid_t target = korvextest::StartWithUserIds({program, "1000"}, other, other);
    ASSERT_GT(target, 0);

    // The scan runs as that user, without root's right to read any link.
    const pid_t scanner = fork();
    // The user change is made in a child, because giving up all three IDs can't be undone and the
    // test itself must stay root to clean up. Its exit status carries the result: 0 when the
    // target was seen, 1 when it wasn't, 2 when the user change failed. It leaves by _exit, so the
    // test framework's exit handlers don't run a second time in the copy.
    if (scanner == 0) {
        if (setresuid(other, other, other) != 0) {
            _exit(2);
        }
        const std::vector<pid_t> seen = ProcessesRunning(RealPath(program));
        _exit(std::find(seen.begin(), seen.end(), target) != seen.end() ? 0 : 1);
    }
    int status = -1;
    // Polled with WNOHANG, so a scanner that hangs fails the test after ten seconds instead of
    // blocking it.
    ASSERT_TRUE(korvextest::PollUntil(
        std::chrono::seconds(10), [&] { return waitpid(scanner, &status, WNOHANG) == scanner; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(korvextest::StopAllChildren(std::chrono::seconds(10)));
}

// The kernel gives the command line as words that each end in a NUL byte. Just the first two are
// kept, so "--x" is dropped; a missing word is empty, and an empty first word keeps its place, so
// "second" stays second. A last word without its NUL still counts.
TEST(FirstCommandWords, SplitsAtNulBytes) {
    using Words = std::array<std::string_view, 2>;
    const struct {
        // The literals need the s suffix: built from a plain char pointer, the string would stop
        // at its first NUL.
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

// This and EverythingExists stand in for the check on the disk, so the paths below needn't exist.
bool NothingExists(const std::string&) {
    return false;
}
bool EverythingExists(const std::string&) {
    return true;
}

// The kernel adds " (deleted)" to the link of a removed executable, but a file may really bear
// such a name. If a file exists at the full text, the name is taken as it is; otherwise the mark
// comes off. It counts only at the very end, so a trailing space keeps the text whole.
TEST(ExecutableOfLink, TakesOffTheKernelsDeletedMark) {
    EXPECT_EQ(ExecutableOfLink("/opt/prog (deleted)", NothingExists), "/opt/prog");
    EXPECT_EQ(ExecutableOfLink("/opt/prog (deleted)", EverythingExists), "/opt/prog (deleted)");
    EXPECT_EQ(ExecutableOfLink("/opt/prog", NothingExists), "/opt/prog");
    EXPECT_EQ(ExecutableOfLink("/opt/prog (deleted) ", NothingExists), "/opt/prog (deleted) ");
    EXPECT_EQ(ExecutableOfLink(" (deleted)", NothingExists), "");
    EXPECT_EQ(ExecutableOfLink("", NothingExists), "");
}

TEST(CommandWordPath, ResolvesRelativeWordsAgainstTheProcessFolder) {
    EXPECT_EQ(CommandWordPath("/opt/prog", "/home/u", "12"), "/opt/prog");
    EXPECT_EQ(CommandWordPath("bin/prog", "/home/u", "12"), "/home/u/bin/prog");
    // The root folder already ends in a slash, and no second one is added.
    EXPECT_EQ(CommandWordPath("prog", "/", "12"), "/prog");
    // When the folder isn't an absolute path, the word is resolved through the process's cwd link
    // in /proc, which is what the process ID is passed for.
    EXPECT_EQ(CommandWordPath("prog", "not absolute", "12"), "/proc/12/cwd/prog");
}

}  // namespace
