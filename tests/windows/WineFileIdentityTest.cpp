// isAppRunning under wine for files of one index on several file systems:
// two below drive F:, neither of them a drive's root, for which wine gives
// the volume serial number 0, and two that are drives G: and H:, which have
// serial numbers of their own.  Four tmpfs, mounted in a mount namespace of
// this process's own, so that the prefix's server (started in it) sees them
// and nothing outside does.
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
        for (const char* name : {"drive/a", "drive/b", "g", "h"}) {
            const std::string mounted = folder_->path() + "/" + name;
            fs::create_directories(mounted);
            ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=8m"), 0) << mounted;
            // Made alike in each, so that each file has the same index.
            fs::copy_file(kRecordLaunch, mounted + "/record.exe");
        }
        struct stat a {};
        struct stat b {};
        struct stat g {};
        ASSERT_EQ(stat((drive + "/a/record.exe").c_str(), &a), 0);
        ASSERT_EQ(stat((drive + "/b/record.exe").c_str(), &b), 0);
        ASSERT_EQ(stat((folder_->path() + "/g/record.exe").c_str(), &g), 0);
        ASSERT_EQ(a.st_ino, b.st_ino);
        ASSERT_EQ(a.st_ino, g.st_ino);
        ASSERT_NE(a.st_dev, b.st_dev);

        const std::string prefix = folder_->path() + "/prefix";
        environment_ = korvextest::WineEnvironment(prefix, {});
        ASSERT_EQ(Run({KORVEX_WINE_PREFIX_SCRIPT, "setup", prefix}).status, 0);
        fs::create_directory_symlink(drive, prefix + "/dosdevices/f:");
        fs::create_directory_symlink(folder_->path() + "/g", prefix + "/dosdevices/g:");
        fs::create_directory_symlink(folder_->path() + "/h", prefix + "/dosdevices/h:");
        // wine's mount manager gives the drives it finds when it starts their
        // serial numbers: it starts again with the server, and its services
        // with /dev/null for their streams.
        ASSERT_EQ(Run({"/bin/sh", "-c",
                       "\"$0\"server -k && \"$0\"server -w && "
                       "\"$0\"server --persistent </dev/null >/dev/null 2>&1 && "
                       "\"$0\" wineboot </dev/null >/dev/null 2>&1",
                       KORVEX_WINE})
                      .status,
                  0);
        for (const auto& [name, path] : {std::pair{"a", "F:\\a"}, std::pair{"b", "F:\\b"},
                                         std::pair{"g", "G:"}, std::pair{"h", "H:"}}) {
            ASSERT_EQ(Run({KORVEX_WINE, "reg", "add", kAppPaths + "record-" + name + ".exe", "/ve",
                           "/d", std::string(path) + "\\record.exe", "/f"})
                          .status,
                      0);
        }
        ready_ = true;
    }

    static void TearDownTestSuite() {
        if (folder_ != nullptr) {
            Run({"wineserver", "-k"});
            for (const char* name : {"drive/a", "drive/b", "g", "h"}) {
                umount((folder_->path() + "/" + name).c_str());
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

// Each program runs alone, and only its own entry sees it.
TEST_F(FileIdentity, TellsApartFilesOfOneIndexOnOtherFileSystems) {
    const char* const names[] = {"a", "b", "g", "h"};
    int run = 0;
    for (const char* launched : {"a", "g"}) {
        SCOPED_TRACE(launched);
        const std::string record = folder_->path() + "/record" + std::to_string(run++);
        ASSERT_EQ(Tool({"launchApp", "--specifier", std::string("record-") + launched}, record),
                  "true");
        ASSERT_TRUE(PollUntil(kDeadline, [&] { return korvextest::Exists(record); }));
        for (const char* name : names) {
            EXPECT_EQ(Tool({"isAppRunning", "--specifier", std::string("record-") + name}),
                      name == std::string(launched) ? "true" : "false")
                << name;
        }
        std::ofstream(record + ".stop").put('\n');
        EXPECT_TRUE(PollUntil(kDeadline, [&] {
            return Tool({"isAppRunning", "--specifier", std::string("record-") + launched}) ==
                   "false";
        }));
    }
}

}  // namespace
