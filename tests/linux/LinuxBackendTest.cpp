// The Linux backend over a catalog of the test's own, and the controller that
// the library's Create hands out over it: the answers that the tool's
// commands do not show (display names, installed, the client rule, asking an
// application to end).
#include "linux/LinuxBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "IKorvexController.h"
#include "Processes.h"
#include "TestCgroups.h"
#include "linux/UnitNames.h"

namespace {

using oxbel::korvex::Application;
using oxbel::korvex::api::IKorvexController;
using oxbel::korvex::linux_backend::LinuxBackend;
using testing::ElementsAre;

// A catalog of two folders, "data" ahead of "lower", with one program folder. Several IDs exist in
// both so that tests can see which file wins, and nothing depends on the applications of the
// machine.
class BackendCatalog : public testing::Test {
  protected:
    void SetUp() override {
        temp_.File("bin/prog", "#!/bin/sh\n", 0755);
        temp_.File("data/applications/app.desktop",
                   "[Desktop Entry]\nType=Application\nName=App\nExec=prog --x\n");
        temp_.File("data/applications/bare.desktop",
                   "[Desktop Entry]\nType=Application\nName=Bare\n");
        // No file named "absent" is in the program folder, so this entry is unusable. Its working
        // twin in "lower" must still stay hidden, since the first file of an ID decides even when
        // it is broken.
        temp_.File("data/applications/gone.desktop",
                   "[Desktop Entry]\nType=Application\nName=Gone\nExec=absent\n");
        // A subfolder becomes part of the ID with "-" in place of "/": kde/tool.desktop is
        // "kde-tool".
        temp_.File("data/applications/kde/tool.desktop",
                   "[Desktop Entry]\nType=Application\nName=Tool\nExec=prog\n");
        temp_.File("lower/applications/app.desktop",
                   "[Desktop Entry]\nType=Application\nName=Lower\nExec=prog\n");
        temp_.File("lower/applications/gone.desktop",
                   "[Desktop Entry]\nType=Application\nName=Lower Gone\nExec=prog\n");
        temp_.File("lower/applications/low.desktop",
                   "[Desktop Entry]\nType=Application\nName=Low\nExec=prog\n");
        // It lies beside the applications folder, where a specifier such as "../outside" would
        // lead if it were joined to the folder as a path.
        temp_.File("data/outside.desktop",
                   "[Desktop Entry]\nType=Application\nName=Out\nExec=prog\n");
    }

    std::string Root() const { return temp_.Root(); }
    std::string Program() const { return Root() + "/bin/prog"; }

    // The order of the first list is the precedence of the catalog folders. The second list holds
    // the fixture's bin alone, so "prog" resolves there and "absent" nowhere.
    LinuxBackend Backend() const {
        return LinuxBackend({Root() + "/data/applications", Root() + "/lower/applications"},
                            {Root() + "/bin"});
    }

    korvextest::FixtureTree temp_;
};

TEST_F(BackendCatalog, TheFirstFileOfAnIdDecides) {
    LinuxBackend backend = Backend();
    // The list is sorted, names each ID once and leaves out "gone".
    EXPECT_THAT(backend.Specifiers(), ElementsAre("app", "bare", "kde-tool", "low"));

    const struct {
        const char* specifier;
        bool installed;
        std::string path;
        const char* name;
    } cases[] = {
        {"app", true, Program(), "App"},
        {"bare", true, "", "Bare"},  // installed without Exec: no path
        {"kde-tool", true, Program(), "Tool"},
        {"low", true, Program(), "Low"},
        {"gone", false, "", ""},  // the upper, broken file hides the lower one
        {"unknown", false, "", ""},
        {"", false, "", ""},
        {"kde/tool", false, "", ""},
        {"../outside", false, "", ""},
        {"..-outside", false, "", ""},  // ".." as a folder of the ID
        {"..", false, "", ""},
    };
    // The three answers must agree: what is not installed has neither a path nor a name. Only
    // "bare" is installed with an empty path, so an empty path alone does not mean absent.
    for (const auto& c : cases) {
        const Application application = backend.Find(c.specifier);
        EXPECT_EQ(application.installed, c.installed) << c.specifier;
        EXPECT_EQ(application.path, c.path) << c.specifier;
        EXPECT_EQ(backend.DisplayName(c.specifier), c.name) << c.specifier;
    }
}

// The fixture's program is never started, so there is no process to find, and asking to end
// reports false when nobody was asked. The two launches fail for different reasons: one entry has
// no Exec, the other no program that exists.
TEST_F(BackendCatalog, NothingRunsWhatNoProcessRuns) {
    LinuxBackend backend = Backend();
    for (const char* specifier : {"app", "bare", "unknown", ""}) {
        EXPECT_FALSE(backend.IsRunning(specifier)) << specifier;
        EXPECT_FALSE(backend.AskToEnd(specifier)) << specifier;
    }
    EXPECT_FALSE(backend.Launch("bare", true, ""));
    EXPECT_FALSE(backend.Launch("gone", true, ""));
}

// The processes of the application's units are asked to end, as root in a
// real cgroup; an entry without Exec has units too.
TEST_F(BackendCatalog, AskToEndSignalsTheProcessesInTheUnits) {
    // A unit needs a real cgroup that this process may create and enter; where that is not
    // possible the test is skipped, not failed.
    const korvextest::ScratchCgroup cgroups(korvextest::CgroupTree::kUnified);
    if (!cgroups.Unusable().empty()) {
        GTEST_SKIP() << cgroups.Unusable();
    }
    // The process ID in the name keeps this unit apart from those of another run on the same
    // machine.
    const std::string id = "korvex" + std::to_string(getpid()) + "-unit";
    temp_.File("data/applications/" + id + ".desktop",
               "[Desktop Entry]\nType=Application\nName=Unit\n");
    // The ID holds a "-", which would split it into two parts of the unit name, so it is escaped:
    // for process 42, "korvex42-unit" gives app-korvex-korvex42\x2dunit-1.scope.
    const std::string unit =
        "app.slice/app-korvex-" + oxbel::korvex::linux_backend::EscapeUnitName(id) + "-1.scope";
    ASSERT_FALSE(cgroups.Make(unit).empty());
    const pid_t pid = fork();
    if (pid == 0) {
        // If the exec fails, the child must leave by _exit, or it would go on running the tests as
        // a second copy of this process.
        execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The child joins the unit before the backend is asked. Membership of the unit is the only
    // link between them, as the entry names no program.
    ASSERT_TRUE(cgroups.Enter(unit, pid));
    LinuxBackend backend = Backend();
    EXPECT_TRUE(backend.IsRunning(id));
    EXPECT_TRUE(backend.AskToEnd(id));
    int status = 0;
    // The wait does not block, so a signal that never arrives fails the test after ten seconds
    // instead of hanging it. It also reaps the child, which the last check needs.
    EXPECT_TRUE(korvextest::PollUntil(std::chrono::seconds(10),
                                      [&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    // The end must come from SIGTERM, which a program can handle, and not from SIGKILL or a normal
    // exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(backend.AskToEnd(id));
}

// The same catalog, reached through the public interface: Create gets the data folders as one
// colon-separated text, without the "applications" part that the backend's constructor is given.
class CreatedController : public BackendCatalog {
  protected:
    void SetUp() override {
        BackendCatalog::SetUp();
        // Set before Create, so that "prog" is found in the fixture's bin and "absent" cannot turn
        // up in a system folder.
        setenv("PATH", temp_.Path("bin").c_str(), 1);
        // The relative folder in the middle must be passed over without disturbing the absolute
        // ones around it.
        const std::string catalog = Root() + "/data:relative:" + Root() + "/lower";
        controller_.reset(IKorvexController::Create("tq/3", catalog.c_str()));
        // A fatal failure in SetUp keeps the test body from running, so the tests use the
        // controller without checking it.
        ASSERT_NE(controller_, nullptr);
    }

    // The size counts the terminating NUL: "app" asks for 4 bytes, the fill writes all 4, and
    // pop_back takes the NUL off. Since the size is 1 even past the list, there is always a
    // character to take off.
    std::string Specifier(std::uint32_t index) {
        std::string text(controller_->GetTargetSpecifierSize(index), '?');
        EXPECT_TRUE(controller_->GetTargetSpecifier(index, text.data())) << index;
        text.pop_back();
        return text;
    }

    std::unique_ptr<IKorvexController> controller_;
};

// The count takes a new list, and sizes and fills answer from that list until the next count. An
// index therefore stays valid while a caller walks the list, even if files are added meanwhile.
TEST_F(CreatedController, ListsTheCatalogAnewAtEveryCount) {
    ASSERT_EQ(controller_->GetTargetSpecifierCount(), 4u);
    EXPECT_EQ(Specifier(0), "app");
    EXPECT_EQ(Specifier(3), "low");
    temp_.File("data/applications/aaa.desktop",
               "[Desktop Entry]\nType=Application\nName=New\nExec=prog\n");
    EXPECT_EQ(Specifier(0), "app");  // the list of the last count
    ASSERT_EQ(controller_->GetTargetSpecifierCount(), 5u);
    EXPECT_EQ(Specifier(0), "aaa");

    // Past the list: size 1, and the fill writes "" and is false.
    EXPECT_EQ(controller_->GetTargetSpecifierSize(5), 1u);
    // Starts as a letter, so that the NUL written by the failing fill can be seen.
    char past = 'u';
    EXPECT_FALSE(controller_->GetTargetSpecifier(5, &past));
    EXPECT_EQ(past, '\0');
    EXPECT_FALSE(controller_->GetTargetSpecifier(0, nullptr));
}

// Null arguments are ordinary failures here: the questions answer false and the size is 1, room
// for an empty string.
TEST_F(CreatedController, OperationsTheToolNeverCallsGiveTheBackendsAnswers) {
    EXPECT_EQ(controller_->GetInterfaceRevision(), 3u);
    EXPECT_TRUE(controller_->IsAppInstalled("app"));
    EXPECT_TRUE(controller_->IsAppInstalled("bare"));
    EXPECT_FALSE(controller_->IsAppInstalled("gone"));
    EXPECT_FALSE(controller_->IsAppInstalled(nullptr));

    std::string name(controller_->GetAppDisplayNameSize("kde-tool"), '?');
    EXPECT_TRUE(controller_->GetAppDisplayName("kde-tool", name.data()));
    // Five characters are compared, so the terminating NUL has to be written as well as the name.
    EXPECT_EQ(name, std::string("Tool", 5));
    EXPECT_EQ(controller_->GetAppDisplayNameSize("unknown"), 1u);

    EXPECT_FALSE(controller_->TerminateApp("app"));  // nothing runs it
    EXPECT_FALSE(controller_->TerminateApp("unknown"));
    EXPECT_FALSE(controller_->LaunchApp("bare", true, ""));
    EXPECT_FALSE(controller_->LaunchApp(nullptr, true, nullptr));
    EXPECT_FALSE(controller_->IsAppRunning(nullptr));
    EXPECT_EQ(controller_->GetAppPathSize(nullptr), 1u);
    EXPECT_FALSE(controller_->GetAppPath("app", nullptr));
    EXPECT_FALSE(controller_->GetAppDisplayName("app", nullptr));
}

// The revision is what follows the last "/", which is why "a/b/3" is accepted. It must be exactly
// "3", so "30" and "3 " are refused, and the name before it must not be empty.
TEST(Create, AcceptsClientsThatSpeakRevisionThree) {
    for (const char* client : {"tq/3", "other/3", "a/b/3"}) {
        std::unique_ptr<IKorvexController> controller(IKorvexController::Create(client, ""));
        EXPECT_NE(controller, nullptr) << client;
    }
    for (const char* client :
         {static_cast<const char*>(nullptr), "", "tq", "tq/2", "tq/30", "/3", "tq/", "tq/3 "}) {
        // Create returns a plain pointer, and a refusal hands out nothing to own. The message
        // below replaces a null client, which must not be streamed as text.
        EXPECT_EQ(IKorvexController::Create(client, nullptr), nullptr)
            << (client != nullptr ? client : "null");
    }
}

}  // namespace
