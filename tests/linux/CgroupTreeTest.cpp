// The cgroup walk: mountinfo's text, and, as root, processes written into real
// cgroups named like units, on the cgroup v2 tree and a name=systemd tree: by
// name, under whose manager, of whose user, never this process, and with no
// descriptor left open.
#include "linux/CgroupTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Processes.h"
#include "TestCgroups.h"

namespace {

using namespace oxbel::korvex::linux_backend;
using korvextest::CgroupTree;
using korvextest::ScratchCgroup;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// Upper bound for the two waits that could otherwise hang: the zombie poll in the test body and
// the stopping of children in TearDown.
constexpr auto kDeadline = 10s;

TEST(UnitHierarchyMounts, TakesCgroup2AndNamedSystemdOncePerHierarchy) {
    // Device 0:38 is mounted three times, and only its first line counts. The cpu and name=elogind
    // lines have the right type but the wrong options, while the ext4 line has the option
    // name=systemd but the wrong type. The last line lacks the fields to parse.
    const std::string mountinfo =
        "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "41 32 0:38 / /sys/fs/cgroup/systemd rw,relatime shared:9 - cgroup cgroup "
        "rw,xattr,name=systemd\n"
        "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
        "50 23 0:38 /user.slice /tmp/a\\040b rw - cgroup cgroup rw,name=systemd\n"
        "51 23 0:38 / /tmp/second rw - cgroup cgroup rw,name=systemd\n"
        "52 23 0:40 / /tmp/other rw - cgroup cgroup rw,name=elogind\n"
        "60 23 0:41 /sub /tmp/in\\040sub rw - cgroup2 cgroup2 rw\n"
        "61 23 0:42 / /tmp/cgroup2-like rw - ext4 /dev/sda1 rw,name=systemd\n"
        "truncated line\n";
    // Results keep the order of the lines. The mount whose root is /sub is taken too, as the only
    // one of device 0:41, and its \040 comes back as a space.
    EXPECT_THAT(UnitHierarchyMounts(mountinfo),
                ElementsAre("/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified", "/tmp/in sub"));
    EXPECT_THAT(UnitHierarchyMounts(""), ElementsAre());
}

TEST(ProcessIdsOfList, ReadsOneIdALine) {
    EXPECT_THAT(ProcessIdsOfList("12\n3456\n"), ElementsAre(12, 3456));
    // A bad line is skipped without ending the read: empty, zero, text, negative, and 99999999999,
    // which does not fit a 32-bit pid_t. The last line needs no newline, so 7 still counts.
    EXPECT_THAT(ProcessIdsOfList("1\n\n0\nx\n-3\n99999999999\n7"), ElementsAre(1, 7));
}

// If exec fails, the child must leave through _exit, or it would return into the test and run the
// rest of it a second time.
pid_t StartSleeper() {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The callback returns true for each process so that the walk goes on and one call can gather
// several.
std::vector<pid_t> InUnits(const ApplicationUnits& application) {
    std::vector<pid_t> pids;
    ForEachProcessInUnitsOf(application, [&](pid_t pid) {
        pids.push_back(pid);
        return true;
    });
    return pids;
}

class UnitCgroupTest : public ::testing::TestWithParam<CgroupTree> {
  protected:
    // Runs after a failed assertion too, so sleepers, which would last 1000 seconds, don't outlive
    // their test.
    void TearDown() override { EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)); }

    // A sleeper in a new cgroup at `relative` below the scratch folder.
    pid_t SleeperIn(const ScratchCgroup& cgroups, const std::string& relative) {
        // The cgroup has to exist before a process can enter it. These are EXPECTs because a fatal
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(cgroups.Make(relative).empty()) << relative;
        const pid_t pid = StartSleeper();
        EXPECT_TRUE(cgroups.Enter(relative, pid)) << relative;
        return pid;
    }
};

// The units sit wherever a manager put them; only the units of the ID count,
// with the processes of the cgroups below them, and a zombie does not.
TEST_P(UnitCgroupTest, FindsTheLiveProcessesOfTheUnitsByName) {
    const ScratchCgroup cgroups(GetParam());
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    // Unique to this test run, and with a "-" that the unit names escape.
    const std::string id = "kvx-" + std::to_string(getpid()) + "-" + CgroupTreeName(GetParam());
    // A raw "-" would read as a separator between the parts of a name such as
    // app-gnome-ID-12.scope.
    const std::string escaped = EscapeUnitName(id);
    // Two matches, a scope deep under other units and a process one cgroup below a service, then
    // two near misses: an ID that merely starts with this one, and a scope naming no application.
    const pid_t scope =
        SleeperIn(cgroups, "user@0.service/app.slice/app-gnome-" + escaped + "-12.scope");
    const pid_t below = SleeperIn(cgroups, "app-" + escaped + "@7.service/worker");
    const pid_t longer = SleeperIn(cgroups, "app.slice/app-gnome-" + escaped + "x-13.scope");
    const pid_t other = SleeperIn(cgroups, "app.slice/session-3.scope");

    EXPECT_THAT(InUnits({id, "", ""}), UnorderedElementsAre(scope, below));
    EXPECT_THAT(InUnits({id + "x", "", ""}), ElementsAre(longer));

    // The signal takes effect later, so the test waits for state Z. The poll does not reap the
    // child, which therefore stays a zombie while InUnits looks again.
    kill(scope, SIGKILL);
    ASSERT_TRUE(
        korvextest::PollUntil(kDeadline, [&] { return korvextest::ProcessState(scope) == 'Z'; }));
    EXPECT_THAT(InUnits({id, "", ""}), ElementsAre(below));
    (void)other;
}

// The units of the caller's application are those of its own processes, in
// its own user manager or outside every manager: a process whose real user ID
// is another's does not count (its effective one does not decide), nor does a
// unit of another user's manager.
TEST_P(UnitCgroupTest, CountsOnlyTheCallersProcessesAndManager) {
    const ScratchCgroup cgroups(GetParam());
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    const std::string escaped = EscapeUnitName("kvx-" + std::to_string(getpid()));
    const std::string unit = "app-gnome-" + escaped + "-1.scope";
    const auto startIn = [&](const std::string& relative, uid_t real, uid_t effective) {
        EXPECT_FALSE(cgroups.Make(relative).empty()) << relative;
        const pid_t pid = korvextest::StartWithUserIds({"/bin/sleep", "1000"}, real, effective);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(cgroups.Enter(relative, pid)) << relative;
        return pid;
    };
    const uid_t own = getuid();
    const uid_t other = korvextest::kOtherUid;
    const pid_t mine = startIn(unit, own, own);
    const pid_t effectiveOther = startIn(unit, own, other);
    startIn(unit, other, other);
    startIn(unit, other, own);
    const pid_t inOwnManager =
        startIn(UserManagerUnit(own) + "/app.slice/app-gnome-" + escaped + "-2.scope", own, own);
    startIn(UserManagerUnit(other) + "/app.slice/app-gnome-" + escaped + "-3.scope", own, own);
    startIn(UserManagerUnit(other) + "/app-" + escaped + "-4.scope", own, own);

    EXPECT_THAT(InUnits({"kvx-" + std::to_string(getpid()), "", ""}),
                UnorderedElementsAre(mine, effectiveOther, inOwnManager));
}

// Only slices and the caller's manager are entered on the way to a unit: what
// sits below another unit (a container's tree, a session's scope) is that
// unit's, whatever its name.
TEST_P(UnitCgroupTest, EntersOnlySlicesAndTheCallersManager) {
    const ScratchCgroup cgroups(GetParam());
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    const std::string id = "kvx-" + std::to_string(getpid());
    const std::string unit = "/app-" + EscapeUnitName(id) + "-1.scope";
    const pid_t nested = SleeperIn(cgroups, "app.slice/app-x.slice" + unit);
    const pid_t managed = SleeperIn(cgroups, UserManagerUnit(getuid()) + unit);
    for (const char* other : {"session-2.scope", "docker.service/payload", "init.scope",
                              "user@.service", "plain-folder"}) {
        SleeperIn(cgroups, other + unit);
    }
    EXPECT_THAT(InUnits({id, "", ""}), UnorderedElementsAre(nested, managed));
}

// The caller is never its own application, even in one of its units.
TEST_P(UnitCgroupTest, NeverCountsItself) {
    const ScratchCgroup cgroups(GetParam());
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    const std::string id = "kvx-" + std::to_string(getpid());
    const std::string unit = "app.slice/app-" + EscapeUnitName(id) + "-1.scope";
    const pid_t other = SleeperIn(cgroups, unit);
    ASSERT_TRUE(cgroups.Enter(unit, getpid()));
    EXPECT_THAT(InUnits({id, "", ""}), ElementsAre(other));
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A walk through many folders, units and not, leaves no descriptor open.
TEST_P(UnitCgroupTest, LeavesNoDescriptorOpen) {
    const ScratchCgroup cgroups(GetParam());
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    const std::string id = "kvx-" + std::to_string(getpid());
    const std::string escaped = EscapeUnitName(id);
    for (int i = 0; i < 8; ++i) {
        const std::string slice = "s" + std::to_string(i) + ".slice/";
        ASSERT_FALSE(cgroups.Make(slice + "app-" + escaped + "-" + std::to_string(i) + ".scope/sub")
                         .empty());
        ASSERT_FALSE(cgroups.Make(slice + "other.service/sub").empty());
    }
    const pid_t pid = SleeperIn(cgroups, "s3.slice/app-" + escaped + "-3.scope/sub");
    const std::size_t before = OpenDescriptors();
    EXPECT_THAT(InUnits({id, "", ""}), ElementsAre(pid));
    EXPECT_EQ(OpenDescriptors(), before);
}

// The suffix becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Trees, UnitCgroupTest,
                         ::testing::Values(CgroupTree::kUnified, CgroupTree::kNamedSystemd),
                         [](const ::testing::TestParamInfo<CgroupTree>& info) {
                             return std::string(korvextest::CgroupTreeName(info.param));
                         });

}  // namespace
