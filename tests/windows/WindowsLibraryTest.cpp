// KorvexControl.dll under wine, through the Windows tool: App Paths entries
// that the suite registers with `wine reg add`, and wine's own iexplore entry.
// A launch starts RecordLaunch.exe, which writes down how it was started and
// runs until the test tells it to stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::Exists;
using korvextest::ReadFile;
using korvextest::RunChild;
using korvextest::TemporaryFolder;
using korvextest::WineEnvironment;
using korvextest::WinePath;

const std::string kTool = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexControlCmd.exe";
const std::string kRecordLaunch = KORVEX_WINDOWS_BUILD_DIR "/tests/windows/RecordLaunch.exe";
const std::string kRecordScript = KORVEX_FIXTURES_DIR "/record.cmd";
const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const std::string kWineExplorer = "C:\\Program Files\\Internet Explorer\\iexplore.exe";

ChildResult Wine(std::vector<std::string> words, const std::vector<std::string>& extra = {},
                 ChildOptions options = {}) {
    words.insert(words.begin(), KORVEX_WINE);
    options.environment = WineEnvironment(KORVEX_WINEPREFIX, extra);
    return RunChild(words, options);
}

// Runs the tool; KORVEX_RECORD names the file a launched RecordLaunch writes.
ChildResult Tool(std::vector<std::string> words, const std::string& record = "") {
    words.insert(words.begin(), kTool);
    return Wine(words, {"KORVEX_RECORD=" + WinePath(record)});
}

// Runs a launchApp command.  Its standard output is still read through a pipe,
// which the launched program must not hold; its standard error wine itself
// hands on to the program.
ChildResult Launch(std::vector<std::string> options, const std::string& record) {
    std::vector<std::string> words = {kTool, "launchApp"};
    words.insert(words.end(), options.begin(), options.end());
    ChildOptions discarding;
    discarding.discardStandardError = true;
    return Wine(words, {"KORVEX_RECORD=" + WinePath(record)}, discarding);
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

struct Value {
    std::string hive;  // HKCU or HKLM
    std::string key;   // below App Paths
    std::string name;  // empty for the default value
    std::string type;
    std::string data;
};

// One rule each: the user's entry before the machine's; .exe in any case;
// expansion of REG_EXPAND_SZ; a path with no file; keys that name no
// specifier (not .exe, nested); the Path value; a batch file.
std::vector<Value> Entries() {
    const std::string record = WinePath(kRecordLaunch);
    return {
        {"HKCU", "Record.exe", "", "REG_SZ", record},
        {"HKCU", "Record.exe", "Path", "REG_SZ", "C:\\korvex-extra"},
        {"HKCU", "RecordUpper.exe", "", "REG_SZ", Upper(record)},
        {"HKCU", "Shared.exe", "", "REG_SZ", "C:\\user\\shared.exe"},
        {"HKLM", "SHARED.EXE", "", "REG_SZ", "C:\\machine\\shared.exe"},
        {"HKLM", "Machine.EXE", "", "REG_SZ", "C:\\machine\\machine.exe"},
        {"HKCU", "Expand.exe", "", "REG_EXPAND_SZ", "%SystemRoot%\\korvex\\expand.exe"},
        {"HKCU", "Missing.exe", "", "REG_SZ", "C:\\no\\such\\program.exe"},
        {"HKCU", "outer.exe\\inner.exe", "", "REG_SZ", "C:\\nested\\inner.exe"},
        {"HKCU", "NotAProgram.com", "", "REG_SZ", "C:\\not\\a\\program.com"},
        {"HKCU", "Batch.exe", "", "REG_SZ", WinePath(kRecordScript)},
    };
}

void Register(const Value& value) {
    std::vector<std::string> words = {"reg", "add",
                                      value.hive + "\\" + kAppPaths + "\\" + value.key};
    if (value.name.empty()) {
        words.push_back("/ve");
    } else {
        words.insert(words.end(), {"/v", value.name});
    }
    words.insert(words.end(), {"/t", value.type, "/d", value.data, "/f"});
    const ChildResult result = Wine(words);
    ASSERT_EQ(result.status, 0) << value.key << ": " << result.out << result.err;
}

// Waits, without a time limit of its own, for `done` to hold; false when it
// still did not after a generous while.
template <typename Condition>
bool Eventually(Condition done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

std::map<std::string, std::string> ParseRecord(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string::size_type equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

// A scratch folder for the files that launched programs write.
class Scratch {
  public:
    std::string File(const std::string& name) const { return folder_.path() + "/" + name; }

  private:
    TemporaryFolder folder_{"/tmp/korvex-wine-test-"};
};

TEST(FreshPrefix, ListsWinesOwnEntryAlone) {
    // A new prefix has no App Paths key for the user at all.
    EXPECT_NE(Wine({"reg", "query", "HKCU\\" + kAppPaths}).status, 0);
    const ChildResult result = Tool({"getTargetSpecifiers"});
    EXPECT_EQ(result.out, "iexplore,");
    EXPECT_EQ(result.status, 0);
}

class AppPaths : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const Value& value : Entries()) {
            Register(value);
        }
    }
};

TEST_F(AppPaths, ListsEachProgramOnceInCaseInsensitiveOrder) {
    const ChildResult result = Tool({"getTargetSpecifiers"});
    EXPECT_EQ(result.out, "Batch,Expand,iexplore,Machine,Missing,outer,Record,RecordUpper,Shared,");
    EXPECT_EQ(result.status, 0);
}

TEST_F(AppPaths, GivesTheEntrysPath) {
    const struct {
        const char* specifier;
        std::string path;
    } cases[] = {
        {"Record", WinePath(kRecordLaunch)},
        {"record", WinePath(kRecordLaunch)},
        {"Shared", "C:\\user\\shared.exe"},
        {"Machine", "C:\\machine\\machine.exe"},
        {"IEXPLORE", kWineExplorer},
        {"Expand", "C:\\windows\\korvex\\expand.exe"},
        {"Missing", "C:\\no\\such\\program.exe"},
        {"inner", ""},
        {"outer.exe\\inner", ""},
        {"NotAProgram", ""},
        {"NotAProgram.com", ""},
        {"Unknown", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specifier);
        const ChildResult result = Tool({"getAppPath", "--specifier", c.specifier});
        EXPECT_EQ(result.out, c.path);
        EXPECT_EQ(result.status, 0);
    }
}

TEST_F(AppPaths, NothingToLaunchOrFindRunning) {
    for (const char* specifier : {"Missing", "Unknown", "inner"}) {
        SCOPED_TRACE(specifier);
        EXPECT_EQ(Launch({"--specifier", specifier}, "").out, "false");
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", specifier}).out, "false");
    }
}

TEST_F(AppPaths, LaunchesWithTheCommandLineAndSeesItRunUntilStopped) {
    const struct {
        std::vector<std::string> options;
        std::string commandLine;
        std::string showWindow;
    } cases[] = {
        {{}, "", "1"},  // SW_SHOWNORMAL
        {{"--focus", "false", "--cmdLine", "a \"b c\" %PATH% ^&|<>"},
         " a \"b c\" %PATH% ^&|<>",
         "7"},  // SW_SHOWMINNOACTIVE
    };
    Scratch scratch;
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showWindow);
        const std::string record = scratch.File("record" + std::to_string(run++));
        std::vector<std::string> options = {"--specifier", "Record"};
        options.insert(options.end(), c.options.begin(), c.options.end());

        // That the run ends while the program still runs shows that the
        // program holds none of the tool's standard handles.
        const ChildResult result = Launch(options, record);
        EXPECT_EQ(result.out, "true");
        EXPECT_EQ(result.status, 0);
        ASSERT_TRUE(Eventually([&] { return Exists(record); }));

        std::map<std::string, std::string> fields = ParseRecord(ReadFile(record));
        EXPECT_EQ(fields["commandLine"], "\"" + WinePath(kRecordLaunch) + "\"" + c.commandLine);
        EXPECT_EQ(fields["showWindow"], c.showWindow);
        EXPECT_EQ(fields["stdOutput"], "null");
        EXPECT_EQ(fields["path"].rfind("C:\\korvex-extra;", 0), 0U) << fields["path"];

        // The image path that wine reports is in the file's own case.
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", "Record"}).out, "true");
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", "RecordUpper"}).out, "true");
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", "Shared"}).out, "false");

        std::ofstream(record + ".stop").put('\n');
        EXPECT_TRUE(Eventually([&] {
            return Tool({"isAppRunning", "--specifier", "Record"}).out == "false";
        }));
    }
}

TEST_F(AppPaths, RunsABatchFileOnlyWithACommandLineThatCmdLeavesAlone) {
    Scratch scratch;
    const std::string record = scratch.File("batch");
    EXPECT_EQ(Launch({"--specifier", "Batch", "--cmdLine", "one two.txt"}, record).out, "true");
    ASSERT_TRUE(Eventually([&] { return Exists(record) && !ReadFile(record).empty(); }));
    EXPECT_EQ(ReadFile(record), "args=one two.txt\r\n");
    unlink(record.c_str());

    for (const char* cmdLine :
         {"a & echo b", "a | b", "a < b", "a > b", "a ^ b", "%PATH%", "\"a\"", "a&b"}) {
        SCOPED_TRACE(cmdLine);
        EXPECT_EQ(Launch({"--specifier", "Batch", "--cmdLine", cmdLine}, record).out, "false");
    }
    // Nothing was started that could still write the record.
    EXPECT_FALSE(Exists(record));
}

}  // namespace
