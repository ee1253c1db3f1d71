// Every command of the real tool run under valgrind's memcheck: over the real
// Linux library on a fixture catalog, and over the scripted library.  Any
// invalid access, use of uninitialised memory or leak (but the controller the
// tool keeps, suppressed by name) makes valgrind's exit status 99.
//
// This process is a subreaper, so the programs that launches start become its
// children: each is found by its record, stopped and reaped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "Processes.h"
#include "RecorderRecord.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::DesktopEntry;
using korvextest::FixtureTree;
using korvextest::RunChild;
using korvextest::XdgEnvironment;
using namespace std::chrono_literals;

constexpr int kValgrindError = 99;
// How long a launched program may take to start, or to end once killed.
constexpr auto kDeadline = 20s;
// How long one run under valgrind may take, on a loaded machine too.
constexpr auto kValgrindDeadline = 180s;

// The tool, loading the library beside it: the built one, or the scripted
// one beside the tool's copy in its folder.
std::vector<std::string> Valgrind(const std::string& tool, const std::vector<std::string>& words) {
    std::vector<std::string> argv = {KORVEX_VALGRIND,
                                     "--quiet",
                                     "--error-exitcode=" + std::to_string(kValgrindError),
                                     "--leak-check=full",
                                     "--show-leak-kinds=definite,indirect",
                                     "--errors-for-leak-kinds=definite,indirect",
                                     "--suppressions=" KORVEX_VALGRIND_SUPPRESSIONS,
                                     "--trace-children=no",
                                     "--child-silent-after-fork=yes",
                                     tool};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// A fixture catalog with the recorder as its one application:
//   data/applications/rec.desktop   Exec=ROOT/bin/korvex-rec %f --flag
//   data/applications/sub/x.desktop a second entry, in a subfolder
//   rec/                            where launched programs leave records
class MemcheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree_.Folder("rec");
        tree_.Folder("script");
        tree_.Copy(KORVEX_RECORDER, "bin/korvex-rec");
        const std::string entry =
            DesktopEntry().Name("Rec").Exec(root_ + "/bin/korvex-rec %f --flag").Text();
        tree_.File("data/applications/rec.desktop", entry);
        tree_.File("data/applications/sub/x.desktop", entry);
        tree_.File("data/applications/junk.desktop", "\x01\x02[Desktop");
    }

    void TearDown() override {
        for (const pid_t pid : Launched()) {
            EXPECT_TRUE(korvextest::StopAndReap(pid, kDeadline)) << pid;
        }
    }

    ChildResult RunReal(const std::vector<std::string>& words) const {
        ChildOptions options;
        options.environment = XdgEnvironment()
                                  .Home(root_)
                                  .DataHome(root_ + "/data")
                                  .DataDirs({root_ + "/none"})
                                  .Path({"/usr/bin", "/bin"})
                                  .Set("KORVEX_RECORD_DIR", root_ + "/rec")
                                  .Variables();
        options.deadline = kValgrindDeadline;
        return RunChild(Valgrind(KORVEX_TOOL, words), options);
    }

    ChildResult RunDouble(const std::vector<std::string>& words, const std::string& script) const {
        tree_.File("script/script", script);
        ChildOptions options;
        options.environment = XdgEnvironment()
                                  .Path({"/usr/bin", "/bin"})
                                  .Set("KORVEX_DOUBLE_SCRIPT", root_ + "/script/script")
                                  .Set("KORVEX_DOUBLE_CALLS", root_ + "/script/calls")
                                  .Variables();
        options.deadline = kValgrindDeadline;
        return RunChild(Valgrind(KORVEX_DOUBLE_DIR "/KorvexControlCmd", words), options);
    }

    // The pids of the programs that left a record.
    std::vector<pid_t> Launched() const {
        std::vector<pid_t> pids;
        for (const std::string& file : korvextest::RecordFiles(root_ + "/rec")) {
            if (const auto record = korvextest::ReadRecorderRecord(file)) {
                pids.push_back(record->pid);
            }
        }
        return pids;
    }

    // Waits for one more launched program than `before`, then stops and reaps it.
    bool StopNewProgram(std::size_t before) {
        std::vector<pid_t> pids;
        if (!korvextest::PollUntil(kDeadline,
                                   [&] { return (pids = Launched()).size() > before; })) {
            return false;
        }
        bool stopped = true;
        for (const pid_t pid : pids) {
            stopped = korvextest::StopAndReap(pid, kDeadline) && stopped;
            unlink((root_ + "/rec/" + std::to_string(pid) + ".rec").c_str());
        }
        return stopped;
    }

    FixtureTree tree_{"/tmp/korvex-memcheck-"};
    const std::string root_ = tree_.Root();
};

struct Expected {
    std::vector<std::string> words;
    std::string out;  // "<usage>" for any text that starts with the usage's first word
    int status;
};

void ExpectClean(const ChildResult& result, const Expected& e) {
    EXPECT_FALSE(result.timedOut) << "killed at the deadline, its output still open";
    EXPECT_NE(result.status, kValgrindError) << result.err;
    EXPECT_EQ(result.status, e.status) << result.err;
    EXPECT_EQ(result.err, "");
    if (e.out == "<usage>") {
        EXPECT_EQ(result.out.rfind("KorvexControl ", 0), 0U) << result.out;
    } else {
        EXPECT_EQ(result.out, e.out);
    }
}

TEST_F(MemcheckTest, EveryCommandOverTheLinuxLibrary) {
    const Expected cases[] = {
        {{"getTargetSpecifiers"}, "rec,sub-x,", 0},
        {{"getAppPath", "--specifier", "sub-x"}, root_ + "/bin/korvex-rec", 0},
        {{"getAppPath", "--specifier", "nosuch"}, "", 0},
        {{"getAppPath", "--specifier", "junk"}, "", 0},
        {{"isAppRunning", "--specifier", "rec"}, "false", 0},
        {{"launchApp", "--specifier", "nosuch"}, "false", 0},
        {{"launchApp", "--specifier", "rec", "--cmdLine", "a 'open"}, "false", 0},
        {{}, "<usage>", 0},
        {{"unknownCommand"}, "<usage>", 0},
        {{"getAppPath", "--bogus", "x"}, "<usage>", 0},
        {{"getAppPath"}, "", 1},
        {{"getAppPath", "--specifier"}, "", 1},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.words.empty() ? "(no words)" : e.words[0]);
        ExpectClean(RunReal(e.words), e);
    }
}

TEST_F(MemcheckTest, LaunchesOverTheLinuxLibrary) {
    const std::vector<std::vector<std::string>> launches = {
        {"launchApp", "--specifier", "rec"},
        {"launchApp", "--specifier", "rec", "--focus", "false", "--cmdLine", "one 'two three'"},
        {"launchApp", "--specifier", "sub-x", "--focus", "true", "--cmdLine", "x"},
    };
    for (const auto& words : launches) {
        SCOPED_TRACE(words.back());
        ExpectClean(RunReal(words), {words, "true", 0});
        EXPECT_TRUE(StopNewProgram(0)) << "no program started";
        ExpectClean(RunReal({"isAppRunning", "--specifier", "rec"}), {{}, "false", 0});
    }
}

TEST_F(MemcheckTest, EveryCommandOverTheScriptedLibrary) {
    const std::string script =
        "specifier=alpha\nspecifier=beta\npath=/opt/a/bin/a\nlaunch=true\nrunning=true\n";
    const Expected cases[] = {
        {{"getTargetSpecifiers"}, "alpha,beta,", 0},
        {{"getAppPath", "--specifier", "alpha"}, "/opt/a/bin/a", 0},
        {{"isAppRunning", "--specifier", "alpha"}, "true", 0},
        {{"launchApp", "--specifier", "alpha", "--focus", "false", "--cmdLine", "x y"}, "true", 0},
        {{"launchApp", "--specifier", "alpha"}, "true", 0},
        {{}, "<usage>", 0},
        {{"isAppRunning"}, "", 1},
        {{"launchApp", "--cmdLine"}, "", 1},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.words.empty() ? "(no words)" : e.words[0]);
        ExpectClean(RunDouble(e.words, script), e);
    }
    // Short and unterminated sizes, and no controller.
    ExpectClean(RunDouble({"getAppPath", "--specifier", "v"}, "path=abcdef\npathSize=3\n"),
                {{}, "abc", 0});
    ExpectClean(RunDouble({"getTargetSpecifiers"}, "specifier=abc\nspecifierSize=0 2\n"),
                {{}, "ab,", 0});
    const ChildResult none = RunDouble({"getTargetSpecifiers"}, "create=null\n");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("gave no controller"), std::string::npos) << none.err;
}

}  // namespace
