// KorvexControl.dll on 64-bit Windows: the 32-bit tool, and LibraryProbe.exe,
// under WOW64 in a 64-bit wine prefix whose App Paths views are two keys
// (wine-prefix win64).  Every test replaces the entries of all three views,
// the user's, the 64-bit and the 32-bit machine view (`reg delete` and
// `reg import` for each machine view, through /reg:64 and /reg:32), so the
// tests pass in any order and alone.  The programs launched are RecordLaunch64.exe and
// RecordLaunch.exe, copied into the prefix's Program Files, System32 and
// SysWOW64, where a 32-bit program's file calls would find the wrong one.
// Every run has a watchdog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LaunchRecord.h"
#include "RegistryFile.h"
#include "TerminalRun.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

using korvextest::Eventually;
using korvextest::Exists;
using korvextest::ParseLaunchRecord;
using korvextest::ReadFile;
using korvextest::RegistryFile;
using korvextest::RegistryValue;
using korvextest::RunWatched;
using korvextest::Streams;
using korvextest::TemporaryFolder;
using korvextest::WatchedResult;
using korvextest::WineEnvironment;
using korvextest::WinePath;
using korvextest::WriteFile;

const std::string kTool = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexControlCmd.exe";
const std::string kPrograms = KORVEX_WINDOWS_BUILD_DIR "/tests/windows";
const std::string kProbe = kPrograms + "/LibraryProbe.exe";
const std::string kShortName = KORVEX_FIXTURES_DIR "/short-name.cmd";
const std::string kDrive = KORVEX_WINEPREFIX "/drive_c";
const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
// Seconds a run may take before its watchdog ends it.
constexpr int kWatchdog = 60;

// The prefix's programs: the 64-bit recorder where 64-bit programs find it,
// and the 32-bit one where a 32-bit view of the same path leads.
const std::string kNative = "C:\\Program Files\\Korvex\\record.exe";
const std::string kNative32 = "C:\\Program Files (x86)\\Korvex\\record.exe";
const std::string kPad = "C:\\Program Files\\Windows NT\\Accessories\\korvexpad.exe";
const std::string kPad32 = "C:\\Program Files (x86)\\Windows NT\\Accessories\\korvexpad.exe";
const std::string kOnly32 = "C:\\Program Files (x86)\\Korvex\\record32.exe";
const std::string kSystemOnly = "C:\\windows\\system32\\korvexnative.exe";
const std::string kTwin = "C:\\windows\\system32\\korvextwin.exe";
const std::string kTwin32 = "C:\\windows\\syswow64\\korvextwin.exe";
const std::string kHardLink = "C:\\Program Files\\Korvex\\hard-link.exe";
const std::string kSymlink = "C:\\Program Files\\Korvex\\symlink.exe";

// A REG_EXPAND_SZ's variable, long and made of short names: once it is a
// path of 18,003 characters, twice past the longest path.
const std::string kLongName = "KORVEX_LONG";
std::string LongValue() {
    std::string value;
    for (int i = 0; i < 2000; ++i) {
        value += "abcdefgh\\";
    }
    return value;
}

std::string UnixPath(const std::string& windowsPath) {
    std::string path = kDrive + "/" + windowsPath.substr(3);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

// Every wine run: arguments read as UTF-8, code page 1252 (a C locale's).
// `folder` is the run's current folder (empty: this process's).
WatchedResult Wine(std::vector<std::string> words, std::vector<std::string> extra = {},
                   const std::string& folder = "") {
    const std::string program = words.front();
    words.insert(words.begin(), KORVEX_WINE);
    if (!folder.empty()) {
        words.insert(words.begin(), {"/usr/bin/env", "-C", folder});
    }
    extra.push_back("LC_ALL=C.UTF-8");
    extra.push_back(kLongName + "=" + LongValue());
    WatchedResult result =
        RunWatched(words, WineEnvironment(KORVEX_WINEPREFIX, extra), Streams::kQuiet, kWatchdog);
    EXPECT_TRUE(result.finished) << program;
    return result;
}

// Runs the tool; KORVEX_RECORD names the file a launched program writes.
WatchedResult Tool(std::vector<std::string> words, const std::string& record = "",
                   const std::string& folder = "") {
    words.insert(words.begin(), kTool);
    return Wine(words, {"KORVEX_RECORD=" + WinePath(record)}, folder);
}

// The tool's standard output, from a run that exited 0.
std::string Answer(std::vector<std::string> words, const std::string& record = "") {
    const WatchedResult result = Tool(std::move(words), record);
    EXPECT_EQ(result.status, 0);
    return result.out;
}

std::string Probe(std::vector<std::string> operations) {
    operations.insert(operations.begin(), {kProbe, "tq/3", ""});
    return Wine(operations).out;
}

void Place(const std::string& program, const std::string& windowsPath) {
    const fs::path path = UnixPath(windowsPath);
    fs::create_directories(path.parent_path());
    fs::copy_file(program, path, fs::copy_options::overwrite_existing);
}

// The programs, once for the test process.
class Wow64Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        const std::string record64 = kPrograms + "/RecordLaunch64.exe";
        const std::string record32 = kPrograms + "/RecordLaunch.exe";
        for (const auto& [program, path] :
             std::vector<std::pair<std::string, std::string>>{{record64, kNative},
                                                              {record32, kNative32},
                                                              {record64, kPad},
                                                              {record32, kPad32},
                                                              {record32, kOnly32},
                                                              {record64, kSystemOnly},
                                                              {record64, kTwin},
                                                              {record32, kTwin32}}) {
            Place(program, path);
        }
        fs::remove(UnixPath(kHardLink));
        fs::create_hard_link(UnixPath(kNative), UnixPath(kHardLink));
        fs::remove(UnixPath(kSymlink));
        fs::create_symlink(UnixPath(kNative), UnixPath(kSymlink));
    }
};

const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Wow64Environment);

struct Value {
    std::string view;  // user, 64 or 32
    std::string key;   // below App Paths, UTF-8
    std::string type;  // REG_SZ or REG_EXPAND_SZ
    std::string data;  // the default value, UTF-8
};

// Writes the views' entries, each machine view through its own reg flag, the
// user's (one key for both) with the 64-bit view's.  A machine view's App
// Paths is deleted by `reg delete`: wine's `reg import` deletes a key of the
// 64-bit view only without the flag.
void UseEntries(const std::vector<Value>& values) {
    const std::string user = "HKEY_CURRENT_USER\\" + kAppPaths;
    const std::string machine = "HKEY_LOCAL_MACHINE\\" + kAppPaths;
    for (const std::string view : {"64", "32"}) {
        const std::string flag = "/reg:" + view;
        Wine({"reg", "delete", machine, "/f", flag});
        std::vector<std::string> removed;
        std::vector<RegistryValue> written;
        if (view == "64") {
            removed.push_back(user);
        }
        for (const Value& value : values) {
            if (value.view == view || (value.view == "user" && view == "64")) {
                written.push_back({(value.view == "user" ? user : machine) + "\\" + value.key, "",
                                   value.type, value.data});
            }
        }
        TemporaryFolder folder("/tmp/korvex-wine-reg-");
        const std::string file = folder.path() + "/entries.reg";
        WriteFile(file, RegistryFile(removed, written));
        const WatchedResult result = Wine({"reg", "import", WinePath(file), flag});
        ASSERT_EQ(result.status, 0) << result.out;
    }
}

// Each entry shows one rule: the first view of a name decides; each view's
// expansion; enclosing quotes; System32 and its 32-bit twin; other names of
// one file; and values and names that name nothing.
std::vector<Value> Entries(const std::string& shortName) {
    return {
        {"user", "Both.exe", "REG_SZ", "C:\\user\\both.exe"},
        {"64", "BOTH.EXE", "REG_SZ", "C:\\machine64\\both.exe"},
        {"32", "both.exe", "REG_SZ", "C:\\machine32\\both.exe"},
        {"64", "Views.exe", "REG_SZ", "C:\\machine64\\views.exe"},
        {"32", "VIEWS.EXE", "REG_SZ", "C:\\machine32\\views.exe"},
        {"64", "Native.exe", "REG_EXPAND_SZ", "%ProgramFiles%\\Korvex\\record.exe"},
        {"32", "Native32.exe", "REG_EXPAND_SZ", "%ProgramFiles%\\Korvex\\record.exe"},
        {"32", "Only32.exe", "REG_SZ", kOnly32},
        {"64", "WordPad.exe", "REG_EXPAND_SZ",
         "\"%ProgramFiles%\\Windows NT\\Accessories\\korvexpad.exe\""},
        {"64", "Common.exe", "REG_EXPAND_SZ", "%CommonProgramFiles%\\korvex.exe"},
        {"32", "Common32.exe", "REG_EXPAND_SZ", "%CommonProgramFiles%\\korvex.exe"},
        {"64", "Arch.exe", "REG_EXPAND_SZ",
         "C:\\%PROCESSOR_ARCHITECTURE%\\%PROCESSOR_ARCHITEW6432%.exe"},
        {"32", "Arch32.exe", "REG_EXPAND_SZ",
         "C:\\%PROCESSOR_ARCHITECTURE%\\%PROCESSOR_ARCHITEW6432%.exe"},
        {"user", "UserNative.exe", "REG_EXPAND_SZ", "%ProgramFiles%\\Korvex\\record.exe"},
        {"64", "SystemOnly.exe", "REG_EXPAND_SZ", "%SystemRoot%\\System32\\korvexnative.exe"},
        {"64", "Twin.exe", "REG_SZ", kTwin},
        {"32", "Twin32.exe", "REG_SZ", kTwin32},
        {"64", "Short.exe", "REG_SZ", shortName},
        {"64", "Prefixed.exe", "REG_SZ", "\\\\?\\" + kNative},
        {"64", "Upper.exe", "REG_SZ", "C:\\PROGRAM FILES\\KORVEX\\RECORD.EXE"},
        {"64", "HardLink.exe", "REG_SZ", kHardLink},
        {"64", "Symlink.exe", "REG_SZ", kSymlink},
        {"user", "Long.exe", "REG_EXPAND_SZ", "C:\\%" + kLongName + "%"},
        {"user", "TooLong.exe", "REG_EXPAND_SZ", "C:\\%" + kLongName + "%\\%" + kLongName + "%"},
        {"user", "WholeTooLong.exe", "REG_SZ", "C:\\" + LongValue() + LongValue()},
        {"user", "LongName.exe", "REG_SZ", "C:\\" + std::string(1500, 'a') + ".exe"},
        {"user", "Relative.exe", "REG_SZ", "planted.exe"},
        {"user", "DotRelative.exe", "REG_SZ", ".\\planted.exe"},
        {"user", "DriveRelative.exe", "REG_SZ", "C:planted.exe"},
        {"user", "Rooted.exe", "REG_SZ", "\\planted.exe"},
        // U+0100, which code page 1252 shows only by the best fit "A".
        {"user", "Unrepresentable.exe", "REG_SZ", "C:\\korvex\\\xc4\x80.exe"},
        {"user", "Stray.exe", "REG_SZ", "C:\\korvex\\a\"b.exe"},
        {"user", "HalfQuoted.exe", "REG_SZ", "\"" + kNative},
        {"user", "x.exe", "REG_SZ", "C:\\korvex\\x.exe"},
        {"user", "y.exe", "REG_SZ", "C:\\korvex\\y.exe"},
        {"user", "x,y.exe", "REG_SZ", "C:\\korvex\\xy.exe"},
        {"user", "tab\x09.exe", "REG_SZ", "C:\\korvex\\tab.exe"},
    };
}

// Values that name no file, and names that name no entry.
const char* const kNothing[] = {
    "TooLong", "WholeTooLong",    "LongName", "Relative",   "DotRelative", "DriveRelative",
    "Rooted",  "Unrepresentable", "Stray",    "HalfQuoted", "x,y",         "tab\x09",
};

class Wow64AppPaths : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // cmd.exe's short form of the path, without its line end.
        const std::string out = Wine({"cmd", "/c", WinePath(kShortName), kNative}).out;
        shortName_ = out.substr(0, out.find_first_of("\r\n"));
    }

    void SetUp() override {
        ASSERT_NE(shortName_, kNative);
        ASSERT_NO_FATAL_FAILURE(UseEntries(Entries(shortName_)));
    }

    std::string File(const std::string& name) const { return scratch_.path() + "/" + name; }

    // Launches the specifier's program and waits for its record.
    std::map<std::string, std::string> LaunchAndRecord(const std::string& specifier,
                                                       const std::string& record) {
        EXPECT_EQ(Answer({"launchApp", "--specifier", specifier}, record), "true");
        EXPECT_TRUE(Eventually([&] { return Exists(record); }));
        return ParseLaunchRecord(ReadFile(record));
    }

    void Stop(const std::string& record, const std::string& specifier) {
        std::ofstream(record + ".stop").put('\n');
        EXPECT_TRUE(Eventually([&] {
            return Answer({"isAppRunning", "--specifier", specifier}) == "false";
        }));
    }

    static std::string shortName_;

  private:
    TemporaryFolder scratch_{"/tmp/korvex-wine-wow64-"};
};

std::string Wow64AppPaths::shortName_;

TEST_F(Wow64AppPaths, ListsEachNameOnceTheUsersThenThe64BitViewsThenThe32BitViews) {
    EXPECT_EQ(Answer({"getTargetSpecifiers"}),
              "Arch,Arch32,Both,Common,Common32,DotRelative,DriveRelative,HalfQuoted,HardLink,"
              "Long,LongName,Native,Native32,Only32,Prefixed,Relative,Rooted,Short,Stray,Symlink,"
              "SystemOnly,TooLong,Twin,Twin32,Unrepresentable,Upper,UserNative,Views,"
              "WholeTooLong,WordPad,x,y,");
    EXPECT_EQ(Probe({"name", "both", "path", "both", "name", "views", "path", "views"}),
              "5|Both|true\n17|C:\\user\\both.exe|true\n"
              "6|Views|true\n23|C:\\machine64\\views.exe|true\n");
}

TEST_F(Wow64AppPaths, ExpandsEachViewAsItsProgramsDoAndUndoesEnclosingQuotes) {
    const struct {
        const char* specifier;
        std::string path;
    } cases[] = {
        {"Native", kNative},
        {"UserNative", kNative},
        {"Native32", kNative32},
        {"WordPad", kPad},
        {"Common", "C:\\Program Files\\Common Files\\korvex.exe"},
        {"Common32", "C:\\Program Files (x86)\\Common Files\\korvex.exe"},
        // A 64-bit program has no PROCESSOR_ARCHITEW6432.
        {"Arch", "C:\\AMD64\\%PROCESSOR_ARCHITEW6432%.exe"},
        {"Arch32", "C:\\x86\\AMD64.exe"},
        {"SystemOnly", "C:\\windows\\System32\\korvexnative.exe"},
        {"Long", "C:\\" + LongValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specifier);
        EXPECT_EQ(Answer({"getAppPath", "--specifier", c.specifier}), c.path);
    }
    // Installed: the file is found in the real System32.
    EXPECT_EQ(Probe({"installed", "SystemOnly", "installed", "Twin", "installed", "Arch"}),
              "true\ntrue\nfalse\n");
}

// Each program starts as the one its view names, and is seen running by its
// entry, not by its twin's.
TEST_F(Wow64AppPaths, LaunchesAndSeesRunningTheProgramOfEachViewAndOfTheRealSystem32) {
    const struct {
        const char* specifier;
        const char* bits;
        const char* twin;  // an entry of the same file name in the other half
    } cases[] = {
        {"Native", "64", "Native32"}, {"WordPad", "64", nullptr}, {"SystemOnly", "64", nullptr},
        {"Twin", "64", "Twin32"},     {"Twin32", "32", "Twin"},   {"Native32", "32", "Native"},
        {"Only32", "32", nullptr},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specifier);
        const std::string record = File("record" + std::to_string(run++));
        std::map<std::string, std::string> fields = LaunchAndRecord(c.specifier, record);
        EXPECT_EQ(fields["bits"], c.bits);
        EXPECT_EQ(Answer({"isAppRunning", "--specifier", c.specifier}), "true");
        if (c.twin != nullptr) {
            EXPECT_EQ(Answer({"isAppRunning", "--specifier", c.twin}), "false");
        }
        Stop(record, c.specifier);
    }
}

TEST_F(Wow64AppPaths, SeesAProgramRunningByEveryNameOfItsFile) {
    const std::string record = File("record");
    EXPECT_EQ(LaunchAndRecord("Native", record)["bits"], "64");
    for (const char* other : {"Short", "Prefixed", "Upper", "HardLink", "Symlink", "UserNative"}) {
        EXPECT_EQ(Answer({"isAppRunning", "--specifier", other}), "true") << other;
    }
    EXPECT_EQ(Answer({"isAppRunning", "--specifier", "Native32"}), "false");
    Stop(record, "Native");
}

// Each answer is the plain one, with exit status 0 and nothing else on
// standard output (where wine writes a crash's dump).  The relative values
// would name a program planted in the tool's current folder.
TEST_F(Wow64AppPaths, RefusesValuesThatNameNoFileBeforeAnySystemCall) {
    TemporaryFolder folder("/tmp/korvex-wine-planted-");
    fs::copy_file(kPrograms + "/RecordLaunch.exe", folder.path() + "/planted.exe");
    const std::string record = File("planted-record");
    for (const char* specifier : kNothing) {
        SCOPED_TRACE(specifier);
        for (const auto& [command, answer] : std::vector<std::pair<std::string, std::string>>{
                 {"getAppPath", ""}, {"launchApp", "false"}, {"isAppRunning", "false"}}) {
            const WatchedResult result =
                Tool({command, "--specifier", specifier}, record, folder.path());
            EXPECT_EQ(result.status, 0) << command;
            EXPECT_EQ(result.out, answer) << command;
        }
        EXPECT_EQ(Probe({"installed", specifier}), "false\n");
    }
    // Nothing was started that could still write the record.
    EXPECT_FALSE(Exists(record));
}

}  // namespace
