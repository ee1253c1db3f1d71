// Every command of the real tool run under valgrind's memcheck: over the real
// Linux library on a fixture catalog, and over the scripted library.  Any
// invalid access, use of uninitialised memory or leak (but the controller the
// tool keeps, suppressed by name) makes valgrind's exit status 99.
//
// This process is a subreaper, so the programs that launches start become its
// children: each is found by its record, stopped and reaped.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::ReadFile;
using korvextest::RunChild;
using korvextest::TemporaryFolder;
using korvextest::WriteFile;

constexpr int kValgrindError = 99;

std::vector<std::string> Valgrind(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {KORVEX_VALGRIND,
                                     "--quiet",
                                     "--error-exitcode=" + std::to_string(kValgrindError),
                                     "--leak-check=full",
                                     "--show-leak-kinds=definite,indirect",
                                     "--errors-for-leak-kinds=definite,indirect",
                                     "--suppressions=" KORVEX_VALGRIND_SUPPRESSIONS,
                                     "--trace-children=no",
                                     "--child-silent-after-fork=yes",
                                     KORVEX_TOOL};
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
        root_ = folder_.path();
        for (const char* dir :
             {"data", "data/applications", "data/applications/sub", "bin", "rec", "script"}) {
            ASSERT_EQ(mkdir((root_ + "/" + dir).c_str(), 0755), 0) << dir;
        }
        WriteFile(root_ + "/bin/korvex-rec", ReadFile(KORVEX_RECORDER), 0755);
        const std::string entry = "[Desktop Entry]\nType=Application\nName=Rec\nExec=" + root_ +
                                  "/bin/korvex-rec %f --flag\n";
        WriteFile(root_ + "/data/applications/rec.desktop", entry);
        WriteFile(root_ + "/data/applications/sub/x.desktop", entry);
        WriteFile(root_ + "/data/applications/junk.desktop", "\x01\x02[Desktop");
    }

    void TearDown() override {
        for (const pid_t pid : Launched()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    ChildResult RunReal(const std::vector<std::string>& words) const {
        ChildOptions options;
        options.environment = {"HOME=" + root_, "XDG_DATA_HOME=" + root_ + "/data",
                               "XDG_DATA_DIRS=" + root_ + "/none", "PATH=/usr/bin:/bin",
                               "KORVEX_RECORD_DIR=" + root_ + "/rec"};
        return RunChild(Valgrind(words), options);
    }

    ChildResult RunDouble(const std::vector<std::string>& words, const std::string& script) const {
        WriteFile(root_ + "/script/script", script);
        ChildOptions options;
        options.environment = {"LD_LIBRARY_PATH=" KORVEX_DOUBLE_DIR, "PATH=/usr/bin:/bin",
                               "KORVEX_DOUBLE_SCRIPT=" + root_ + "/script/script",
                               "KORVEX_DOUBLE_CALLS=" + root_ + "/script/calls"};
        return RunChild(Valgrind(words), options);
    }

    // The pids of the programs that left a record.
    std::vector<pid_t> Launched() const {
        std::vector<pid_t> pids;
        DIR* dir = opendir((root_ + "/rec").c_str());
        while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rec") == 0) {
                pids.push_back(atoi(name.c_str()));
            }
        }
        if (dir != nullptr) {
            closedir(dir);
        }
        return pids;
    }

    // Waits for one more launched program than `before`, then stops and reaps it.
    bool StopNewProgram(std::size_t before) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<pid_t> pids;
        while ((pids = Launched()).size() <= before) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            unlink((root_ + "/rec/" + std::to_string(pid) + ".rec").c_str());
        }
        return true;
    }

    TemporaryFolder folder_{"/tmp/korvex-memcheck-"};
    std::string root_;
};

struct Expected {
    std::vector<std::string> words;
    std::string out;  // "<usage>" for any text that starts with the usage's first word
    int status;
};

void ExpectClean(const ChildResult& result, const Expected& e) {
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
