// isAppRunning under wine where a file's volume and index do not tell it
// apart: two files of one index on two file systems, neither of them a
// drive's root, for which wine gives the volume serial number 0.  Two tmpfs
// mounted below drive F: in a mount namespace of this process's own, so that
// the prefix's server (started in it) sees them and nothing outside does.
// This process is the subreaper of everything it starts, and ends the wine
// server and every child by its pid.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Processes.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::PollUntil;
using namespace std::chrono_literals;

constexpr auto kDeadline = 120s;
const std::string kTool = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexControlCmd.exe";
const std::string kRecordLaunch = KORVEX_WINDOWS_BUILD_DIR "/tests/windows/RecordLaunch.exe";
const std::string kAppPaths = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

class FileIdentity : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return;
        }
        folder_ = new korvextest::TemporaryFolder("/tmp/korvex-wine-identity-");
        const std::string drive = folder_->path() + "/drive";
        for (const char* name : {"a", "b"}) {
            const std::string mounted = drive + "/" + name;
            fs::create_directories(mounted);
            ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=8m"), 0) << mounted;
            // Made alike in each, so that each file has the same index.
            fs::copy_file(kRecordLaunch, mounted + "/record.exe");
        }
        struct stat a {};
        struct stat b {};
        ASSERT_EQ(stat((drive + "/a/record.exe").c_str(), &a), 0);
        ASSERT_EQ(stat((drive + "/b/record.exe").c_str(), &b), 0);
        ASSERT_EQ(a.st_ino, b.st_ino);
        ASSERT_NE(a.st_dev, b.st_dev);

        const std::string prefix = folder_->path() + "/prefix";
        environment_ = korvextest::WineEnvironment(prefix, {});
        ASSERT_EQ(Run({KORVEX_WINE_PREFIX_SCRIPT, "setup", prefix}).status, 0);
        fs::create_directory_symlink(drive, prefix + "/dosdevices/f:");
        for (const char* name : {"a", "b"}) {
            ASSERT_EQ(Run({KORVEX_WINE, "reg", "add", kAppPaths + "record-" + name + ".exe", "/ve",
                           "/d", std::string("F:\\") + name + "\\record.exe", "/f"})
                          .status,
                      0);
        }
        ready_ = true;
    }

    static void TearDownTestSuite() {
        if (folder_ != nullptr) {
            Run({"wineserver", "-k"});
            for (const char* name : {"a", "b"}) {
                umount((folder_->path() + "/drive/" + name).c_str());
            }
        }
        EXPECT_TRUE(korvextest::StopAllChildren(kDeadline));
        delete folder_;
    }

    void SetUp() override {
        if (!ready_) {
            GTEST_SKIP() << "needs root, to mount file systems in a namespace of its own";
        }
    }

    static ChildResult Run(const std::vector<std::string>& argv,
                           std::vector<std::string> extra = {}) {
        ChildOptions options;
        options.environment = environment_;
        options.environment.insert(options.environment.end(), extra.begin(), extra.end());
        options.discardStandardError = true;
        options.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline);
        std::vector<std::string> command = argv;
        if (command[0] == "wineserver") {
            command[0] = std::string(KORVEX_WINE) + "server";
        }
        return korvextest::RunChild(command, options);
    }

    static std::string Tool(const std::vector<std::string>& words, const std::string& record = "") {
        std::vector<std::string> command = {KORVEX_WINE, kTool};
        command.insert(command.end(), words.begin(), words.end());
        const ChildResult result = Run(command, {"KORVEX_RECORD=" + korvextest::WinePath(record)});
        EXPECT_EQ(result.status, 0);
        return result.out;
    }

    static korvextest::TemporaryFolder* folder_;
    static std::vector<std::string> environment_;
    static bool ready_;
};

korvextest::TemporaryFolder* FileIdentity::folder_ = nullptr;
std::vector<std::string> FileIdentity::environment_;
bool FileIdentity::ready_ = false;

TEST_F(FileIdentity, TellsApartTwoFilesOfOneIndexOnVolumesWithoutASerialNumber) {
    const std::string record = folder_->path() + "/record";
    ASSERT_EQ(Tool({"launchApp", "--specifier", "record-a"}, record), "true");
    ASSERT_TRUE(PollUntil(kDeadline, [&] { return korvextest::Exists(record); }));
    EXPECT_EQ(Tool({"isAppRunning", "--specifier", "record-a"}), "true");
    EXPECT_EQ(Tool({"isAppRunning", "--specifier", "record-b"}), "false");
    std::ofstream(record + ".stop").put('\n');
    EXPECT_TRUE(PollUntil(kDeadline, [&] {
        return Tool({"isAppRunning", "--specifier", "record-a"}) == "false";
    }));
}

}  // namespace
