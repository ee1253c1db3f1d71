// isAppRunning through the real tool for applications that do not run as
// their entry's program: processes in real cgroups named like the units of
// launchers, Flatpak and snapd (as root, on the cgroup v2 tree and on a
// name=systemd tree); the wrappers of Flatpak and Snap entries running alone;
// and env command lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TestCgroups.h"
#include "ToolTree.h"

namespace {

using korvextest::CgroupTree;
using korvextest::ScratchCgroup;
using korvextest::StopAndReap;
using korvextest::ToolTree;

constexpr std::chrono::seconds kDeadline{10};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A process in a cgroup of a unit's name, and the entry asked about.
struct UnitCase {
    const char* name;
    std::string id;      // @U@ is a word unique to the test process
    std::string entry;   // lines below Type; @ROOT@ is the fixture's folder
    std::string cgroup;  // below the scratch cgroup; @UUID@ a UUID
    bool running;
};

const std::string kPlain = "Exec=@ROOT@/bin/idle\n";
const std::string kFlatpak =
    "Exec=@ROOT@/bin/flatpak run --branch=stable org.@U@.Viewer\n"
    "X-Flatpak=org.@U@.Viewer\n";
const std::string kSnap =
    "Exec=env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/@U@_@U@.desktop "
    "@ROOT@/snap/bin/@U@ %U\n"
    "X-SnapInstanceName=@U@\n";
const std::string kSnapDesktopLaunch =
    "Exec=@ROOT@/bin/snap routine desktop-launch --desktop @U@_tool.desktop -- %U\n"
    "X-SnapInstanceName=@U@\nX-Snap-Exec=@U@.tool %U\n";

struct TreeCase {
    CgroupTree tree;
    UnitCase unit;
};

void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << korvextest::CgroupTreeName(c.tree) << "_" << c.unit.name;
}

std::vector<TreeCase> UnitCases() {
    const std::vector<UnitCase> cases = {
        {"LauncherScope", "@U@-app", kPlain,
         "user@0.service/app.slice/app-gnome-@U@\\x2dapp-99.scope", true},
        {"ScopeWithoutLauncher", "@U@-app", kPlain, "app-@U@\\x2dapp-1.scope", true},
        {"LauncherService", "@U@-app", kPlain, "app.slice/app-KDE-@U@\\x2dapp@x1.service", true},
        {"ServiceWithoutRandom", "@U@-app", kPlain, "app.slice/app-@U@\\x2dapp.service", true},
        {"NonAsciiId", "@U@-caf\xc3\xa9", kPlain, "app-gnome-@U@\\x2dcaf\\xc3\\xa9-5.scope", true},
        {"FlatpakByItsKey", "org.@U@.Viewer.extra", kFlatpak,
         "app.slice/app-flatpak-org.@U@.Viewer-4242.scope", true},
        {"FlatpakByTheId", "org.@U@.Plain", kPlain, "app-flatpak-org.@U@.Plain-4242.scope", true},
        {"Snap", "@U@_@U@", kSnap, "app.slice/snap.@U@.@U@-@UUID@.scope", true},
        {"SnapOlderScope", "@U@_tool", kSnapDesktopLaunch, "snap.@U@.tool.@UUID@.scope", true},
        {"PrefixOfTheId", "@U@-app", kPlain, "app-gnome-@U@\\x2dap-1.scope", false},
        {"IdPartUnescaped", "@U@-app", kPlain, "app-gnome-@U@-app-1.scope", false},
        {"LauncherWordIsTheId", "@U@", kPlain, "app-@U@-org.other-1.scope", false},
        {"FlatpakKeyUnderAnotherLauncher", "org.@U@.Viewer.extra", kFlatpak,
         "app-gnome-org.@U@.Viewer-1.scope", false},
        {"OtherAppOfTheSnap", "@U@_@U@", kSnap, "snap.@U@.other-@UUID@.scope", false},
        // The tests run as root: user@0.service is the caller's own manager.
        {"OtherUsersManager", "@U@-app", kPlain,
         "user@65534.service/app.slice/app-gnome-@U@\\x2dapp-99.scope", false},
    };
    std::vector<TreeCase> both;
    for (const CgroupTree tree : {CgroupTree::kUnified, CgroupTree::kNamedSystemd}) {
        for (const UnitCase& c : cases) {
            both.push_back({tree, c});
        }
    }
    return both;
}

class UnitTest : public ToolTree, public ::testing::WithParamInterface<TreeCase> {
  protected:
    std::string Expand(const std::string& text) const {
        return Replace(Replace(Replace(text, "@ROOT@", root_), "@U@", unique_), "@UUID@",
                       "4706fe54-7802-4808-aa7e-ae8b567239e0");
    }

    const std::string unique_ = "k" + std::to_string(getpid());
};

TEST_P(UnitTest, RunningWhileAProcessIsInTheUnit) {
    const UnitCase& c = GetParam().unit;
    const ScratchCgroup cgroups(GetParam().tree);
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    for (const char* program : {"bin/idle", "bin/flatpak", "bin/snap"}) {
        tree_.Program(program);
    }
    tree_.Symlink(root_ + "/bin/snap", "snap/bin/" + unique_);
    const std::string id = Expand(c.id);
    AddEntry(id, Expand(c.entry));
    const std::string cgroup = Expand(c.cgroup);
    ASSERT_FALSE(cgroups.Make(cgroup).empty()) << cgroup;
    EXPECT_EQ(IsAppRunning(id), "false");

    const pid_t pid = Start({"/bin/sleep", "1000"});
    ASSERT_TRUE(cgroups.Enter(cgroup, pid));
    EXPECT_EQ(IsAppRunning(id), c.running ? "true" : "false");
    EXPECT_TRUE(StopAndReap(pid, kDeadline));
    EXPECT_EQ(IsAppRunning(id), "false");
}

INSTANTIATE_TEST_SUITE_P(Units, UnitTest, ::testing::ValuesIn(UnitCases()),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::string(korvextest::CgroupTreeName(info.param.tree)) + "_" +
                                    info.param.unit.name;
                         });

// An application runs for the user who asks: another user's process of the
// program is not it.
TEST_F(ToolTree, AnotherUsersProcessIsNotTheApplication) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "other users' processes are started only as root";
    }
    tree_.Copy("/bin/sleep", "bin/idle");
    // The other user reaches the program.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root_ + "/bin").c_str(), 0755), 0);
    AddEntry("idle", "Exec=" + root_ + "/bin/idle\n");
    const std::vector<std::string> argv = {root_ + "/bin/idle", "1000"};
    const pid_t theirs = korvextest::StartWithUserIds(argv, korvextest::kOtherUid, 0);
    ASSERT_GT(theirs, 0);
    EXPECT_EQ(IsAppRunning("idle"), "false");
    const pid_t mine = Start(argv);
    EXPECT_EQ(IsAppRunning("idle"), "true");
    EXPECT_TRUE(StopAndReap(mine, kDeadline));
    EXPECT_TRUE(StopAndReap(theirs, kDeadline));
}

// What a Flatpak or a Snap entry's Exec runs is a wrapper that serves every
// application (and runs for updates): alone, it is none of them.
TEST_F(ToolTree, WrapperAloneIsNotTheApplication) {
    tree_.Copy("/bin/sleep", "bin/flatpak");
    tree_.Copy("/bin/sleep", "bin/snap");
    tree_.Symlink(root_ + "/bin/snap", "snap/bin/korvexsnap");
    AddEntry("org.korvex.Viewer",
             "Exec=" + root_ + "/bin/flatpak run org.korvex.Viewer\nX-Flatpak=org.korvex.Viewer\n");
    AddEntry("korvexsnap_korvexsnap",
             "Exec=" + root_ + "/snap/bin/korvexsnap %U\nX-SnapInstanceName=korvexsnap\n");
    AddEntry("flatpak-itself", "Exec=" + root_ + "/bin/flatpak\n");
    const pid_t flatpak = Start({root_ + "/bin/flatpak", "1000"});
    const pid_t snap = Start({root_ + "/bin/snap", "1000"});

    EXPECT_EQ(IsAppRunning("org.korvex.Viewer"), "false");
    EXPECT_EQ(IsAppRunning("korvexsnap_korvexsnap"), "false");
    EXPECT_EQ(IsAppRunning("flatpak-itself"), "true");
    EXPECT_TRUE(StopAndReap(flatpak, kDeadline));
    EXPECT_TRUE(StopAndReap(snap, kDeadline));
}

// env becomes the program it runs: a process that is still env (another
// start of anything, before its exec) is not the application.
TEST_F(ToolTree, EnvAloneIsNotTheApplication) {
    tree_.Copy("/bin/sleep", "bin/env");
    tree_.Copy("/bin/sleep", "bin/idle");
    AddEntry("viaenv", "Exec=" + root_ + "/bin/env " + root_ + "/bin/idle\n");
    const pid_t env = Start({root_ + "/bin/env", "1000"});
    EXPECT_EQ(IsAppRunning("viaenv"), "false");
    const pid_t idle = Start({root_ + "/bin/idle", "1000"});
    EXPECT_EQ(IsAppRunning("viaenv"), "true");
    EXPECT_TRUE(StopAndReap(env, kDeadline));
    EXPECT_TRUE(StopAndReap(idle, kDeadline));
}

// env leaves no process of its own: what runs is the program after its options
// and assignments, looked up in the PATH it sets, from -C's folder, which is
// taken against the launch's: the entry's Path, else the caller's.
struct EnvCase {
    const char* name;
    std::string entry;
    const char* toolFolder = nullptr;  // below the fixture, the tool's folder; null: the test's
};

void PrintTo(const EnvCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvTest : public ToolTree, public ::testing::WithParamInterface<EnvCase> {};

TEST_P(EnvTest, RunningWhileTheProgramAfterEnvRuns) {
    tree_.Copy(KORVEX_RECORDER, "other/korvex-rec2");
    // An ID of its own: a process in a unit named for the ID is the
    // application's, and other tests launch an "app" at the same time.
    const std::string id = std::string("envtest") + GetParam().name;
    AddEntry(id, Replace(GetParam().entry, "@ROOT@", root_));
    const std::string folder =
        GetParam().toolFolder != nullptr ? root_ + "/" + GetParam().toolFolder : "";
    const auto tool = [&](const std::string& command) {
        return Tool({command, "--specifier", id}, {}, folder).out;
    };
    ASSERT_EQ(tool("launchApp"), "true");
    const std::optional<korvextest::RecorderRecord> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";

    EXPECT_EQ(tool("isAppRunning"), "true");
    EXPECT_TRUE(StopAndReap(record->pid, kDeadline));
    EXPECT_EQ(tool("isAppRunning"), "false");
}

std::vector<EnvCase> EnvCases() {
    return {
        {"Assignments", "Exec=env KORVEX_X=1 \"KORVEX_Y=a b\" korvex-rec\n"},
        {"OptionsAndAbsoluteProgram",
         "Exec=/usr/bin/env -u HOME -- KORVEX_X=1 @ROOT@/bin/korvex-rec %U\n"},
        {"PathAssignment",
         "Exec=env -i PATH=@ROOT@/other KORVEX_RECORD_DIR=@ROOT@/rec korvex-rec2\n"},
        {"ChdirAndRelativeProgram", "Exec=env -C @ROOT@/other ./korvex-rec2\n"},
        {"RelativeChdirInTheEntrysFolder", "Path=@ROOT@\nExec=env --chdir=other ./korvex-rec2\n"},
        {"RelativePathInTheEntrysFolder",
         "Path=@ROOT@\nExec=env PATH=/nowhere:other korvex-rec2\n"},
        {"EmptyPathIsTheCurrentFolder", "Path=@ROOT@/other\nExec=env PATH= korvex-rec2\n"},
        {"RelativePathInTheCallersFolder", "Exec=env -C . PATH=other korvex-rec2\n", "."},
    };
}

INSTANTIATE_TEST_SUITE_P(Env, EnvTest, ::testing::ValuesIn(EnvCases()),
                         [](const ::testing::TestParamInfo<EnvCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
