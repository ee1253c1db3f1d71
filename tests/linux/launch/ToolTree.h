// A fixture tree and the real tool run over it, for the tests of units and
// scopes:
//   data/applications/  the user's entries (XDG_DATA_HOME=data)
//   bin/                on the tool's PATH, with korvex-rec, a copy of the recorder
//   rec/                where programs leave their records
// The test process is the subreaper of what a launch starts (the main of
// KorvexSubreaperMain); TearDown kills and reaps every child.
#ifndef KORVEX_TESTS_LINUX_LAUNCH_TOOLTREE_H
#define KORVEX_TESTS_LINUX_LAUNCH_TOOLTREE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "Processes.h"
#include "RecorderRecord.h"
#include "XdgEnvironment.h"

namespace korvextest {

class ToolTree : public ::testing::Test {
  protected:
    static constexpr std::chrono::seconds kDeadline{10};

    void SetUp() override {
        tree_.Folder("data/applications");
        tree_.Folder("rec");
        tree_.Copy(KORVEX_RECORDER, "bin/korvex-rec");
    }

    void TearDown() override {
        EXPECT_TRUE(StopAllChildren(kDeadline)) << "a program could not be reaped";
    }

    // Writes data/applications/ID.desktop with the lines below Type.
    void AddEntry(const std::string& id, const std::string& lines) const {
        tree_.File("data/applications/" + id + ".desktop",
                   DesktopEntry().Name("Korvex Test").Lines(lines).Text());
    }

    // The tool's environment: the fixture's folders, and `extra` (NAME=VALUE).
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> environment = XdgEnvironment()
                                                   .Home(root_)
                                                   .DataHome(root_ + "/data")
                                                   .DataDirs({root_ + "/sys"})
                                                   .Path({root_ + "/bin", "/usr/bin", "/bin"})
                                                   .Set("KORVEX_RECORD_DIR", root_ + "/rec")
                                                   .Variables();
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }

    // The tool run in `folder` (empty: the test's own).
    ChildResult Tool(const std::vector<std::string>& words,
                     const std::vector<std::string>& extra = {},
                     const std::string& folder = "") const {
        std::vector<std::string> argv = {KORVEX_TOOL};
        argv.insert(argv.end(), words.begin(), words.end());
        ChildOptions options;
        options.environment = Environment(extra);
        options.workingDirectory = folder;
        options.deadline = kDeadline;
        const ChildResult result = RunChild(argv, options);
        EXPECT_FALSE(result.timedOut) << "the tool's output was still open at the deadline";
        // A sanitizer's report (a leak at exit) goes to standard error and the status.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result;
    }

    std::string IsAppRunning(const std::string& specifier) const {
        return Tool({"isAppRunning", "--specifier", specifier}).out;
    }

    // The record of a program started since the last call; it is consumed.
    std::optional<RecorderRecord> WaitForRecord() const {
        std::vector<std::string> files;
        if (!PollUntil(kDeadline, [&] { return !(files = RecordFiles(root_ + "/rec")).empty(); })) {
            return std::nullopt;
        }
        std::optional<RecorderRecord> record = ReadRecorderRecord(files[0]);
        unlink(files[0].c_str());
        return record;
    }

    // Starts a program as this process's child, with argv[0] its path.
    static pid_t Start(const std::vector<std::string>& argv) {
        std::vector<char*> pointers = ExecPointers(argv);
        const pid_t pid = fork();
        if (pid == 0) {
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        return pid;
    }

    FixtureTree tree_{"/tmp/kvu-"};
    const std::string root_ = tree_.Root();
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_LINUX_LAUNCH_TOOLTREE_H
