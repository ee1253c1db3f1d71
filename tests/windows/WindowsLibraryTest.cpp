// KorvexControl.dll under wine, through the Windows tool and, for what the
// tool never asks, through LibraryProbe.exe.  Every test sets the App Paths
// entries it needs itself (the user's and the machine's App Paths, wine's own
// entries too, are replaced in one `reg import`), so the tests pass in any
// order and alone.  A launch starts RecordLaunch.exe (a console program) or
// RecordLaunchGui.exe, which write down how they were started and run until
// the test stops them, or FocusWindow.exe, a program with a window (the
// prefix's desktop is wine's null display driver's).  Every run has a watchdog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LaunchRecord.h"
#include "RegistryFile.h"
#include "TerminalRun.h"
#include "TestFiles.h"

namespace {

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
const std::string kRecordLaunch = kPrograms + "/RecordLaunch.exe";
const std::string kRecordLaunchGui = kPrograms + "/RecordLaunchGui.exe";
const std::string kFocusWindow = kPrograms + "/FocusWindow.exe";
// A copy of FocusWindow.exe, another program.
const std::string kOtherWindow = "C:\\korvex\\other-window.exe";
const std::string kRecordCmd = KORVEX_FIXTURES_DIR "/record.cmd";
const std::string kRecordBat = KORVEX_FIXTURES_DIR "/record.bat";
const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
// Seconds a run may take before its watchdog ends it.
constexpr int kWatchdog = 60;

// Every wine run: arguments read as UTF-8 on any machine, and the code page
// that a C locale gives (1252); KORVEX_EMPTY defined and empty.
WatchedResult Wine(std::vector<std::string> words, std::vector<std::string> extra = {},
                   Streams streams = Streams::kQuiet) {
    words.insert(words.begin(), KORVEX_WINE);
    extra.push_back("LC_ALL=C.UTF-8");
    extra.push_back("KORVEX_EMPTY=");
    WatchedResult result =
        RunWatched(words, WineEnvironment(KORVEX_WINEPREFIX, extra), streams, kWatchdog);
    EXPECT_TRUE(result.finished) << words[1];
    return result;
}

// What a terminal shows of `out`: wine's console writes each character
// between control sequences.
std::string Shown(const std::string& out) {
    std::string shown;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            i += 2;
            while (i < out.size() && !std::isalpha(static_cast<unsigned char>(out[i]))) {
                ++i;
            }
        } else {
            shown += out[i];
        }
    }
    return shown;
}

// Runs the tool, which exits 0 whatever its answer; KORVEX_RECORD names the
// file a launched program writes.
std::string Tool(std::vector<std::string> words, const std::string& record = "",
                 Streams streams = Streams::kQuiet) {
    words.insert(words.begin(), kTool);
    const WatchedResult result = Wine(words, {"KORVEX_RECORD=" + WinePath(record)}, streams);
    EXPECT_EQ(result.status, 0) << words[1];
    return result.out;
}

// LibraryProbe's lines for a controller of Create(client, catalog).
std::string Probe(const std::string& client, const std::string& catalog,
                  std::vector<std::string> operations = {}) {
    operations.insert(operations.begin(), {kProbe, client, catalog});
    return Wine(operations).out;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

struct Value {
    std::string hive;  // HKCU or HKLM
    std::string key;   // below App Paths, UTF-8
    std::string name;  // empty for the default value
    std::string type;  // REG_SZ, REG_EXPAND_SZ or REG_DWORD
    std::string data;  // UTF-8
};

// Each entry shows one rule: the user's entry before the machine's; .exe in
// any case; expansion of REG_EXPAND_SZ (an empty variable is defined; a
// 32-bit Windows has no WOW64); a path with no file, a folder, no string;
// keys that name no specifier (not .exe, nested, ".exe" alone, a control
// character); the Path value; batch files; a quoted path; names inside and
// outside the code page; paths at the bounds of what is absolute and of a
// name's length; programs with a window.
std::vector<Value> Entries() {
    const std::string record = WinePath(kRecordLaunch);
    const std::string dotted = WinePath(kPrograms + "/../windows/RecordLaunch.exe");
    return {
        {"HKCU", "Record.exe", "", "REG_SZ", record},
        {"HKCU", "Record.exe", "Path", "REG_SZ", "C:\\korvex-extra"},
        {"HKCU", "RecordUpper.exe", "", "REG_SZ", Upper(record)},
        {"HKCU", "RecordDots.exe", "", "REG_SZ", dotted},
        {"HKCU", "Gui.exe", "", "REG_SZ", WinePath(kRecordLaunchGui)},
        {"HKCU", "Semicolon.exe", "", "REG_SZ", record},
        {"HKCU", "Semicolon.exe", "Path", "REG_SZ", "C:\\korvex-semi;"},
        {"HKCU", "Shared.exe", "", "REG_SZ", "C:\\user\\shared.exe"},
        {"HKLM", "SHARED.EXE", "", "REG_SZ", "C:\\machine\\shared.exe"},
        {"HKLM", "Machine.EXE", "", "REG_SZ", "C:\\machine\\machine.exe"},
        {"HKCU", "Expand.exe", "", "REG_EXPAND_SZ", "%SystemRoot%\\korvex\\expand.exe"},
        {"HKCU", "EmptyVariable.exe", "", "REG_EXPAND_SZ", "C:\\korvex%KORVEX_EMPTY%\\empty.exe"},
        {"HKCU", "ProgramFiles.exe", "", "REG_EXPAND_SZ",
         "%ProgramFiles%\\korvex\\%PROCESSOR_ARCHITECTURE%.exe"},
        {"HKCU", "Unc.exe", "", "REG_SZ", "\\\\?\\UNC\\korvex-server\\share\\unc.exe"},
        {"HKCU", "RootedDir.exe", "", "REG_SZ", "\\korvex\\rooted.exe"},
        {"HKCU", "Name255.exe", "", "REG_SZ", "C:\\korvex\\" + std::string(251, 'n') + ".exe"},
        {"HKCU", "Name256.exe", "", "REG_SZ", "C:\\korvex\\" + std::string(252, 'n') + ".exe"},
        {"HKCU", "Del\x7f.exe", "", "REG_SZ", "C:\\korvex\\del.exe"},
        {"HKCU", "Window.exe", "", "REG_SZ", WinePath(kFocusWindow)},
        {"HKCU", "OtherWindow.exe", "", "REG_SZ", kOtherWindow},
        {"HKCU", "Missing.exe", "", "REG_SZ", "C:\\no\\such\\program.exe"},
        {"HKCU", "Folder.exe", "", "REG_SZ", "C:\\windows"},
        {"HKCU", "Dword.exe", "", "REG_DWORD", "1"},
        {"HKCU", "NoDefault.exe", "Path", "REG_SZ", "C:\\korvex-extra"},
        {"HKCU", "outer.exe\\inner.exe", "", "REG_SZ", "C:\\nested\\inner.exe"},
        {"HKCU", "NotAProgram.com", "", "REG_SZ", "C:\\not\\a\\program.com"},
        {"HKCU", ".exe", "", "REG_SZ", "C:\\dot\\only.exe"},
        {"HKCU", "Batch.exe", "", "REG_SZ", WinePath(kRecordCmd)},
        {"HKCU", "BatchBat.exe", "", "REG_SZ", WinePath(kRecordBat)},
        {"HKCU", "Quoted.exe", "", "REG_SZ", "\"" + record + "\""},
        {"HKCU", "Caf\xc3\xa9.exe", "", "REG_SZ", "C:\\cafe\\caf\xc3\xa9.exe"},
        // U+0100, which code page 1252 shows only by the best fit "A".
        {"HKCU",
         "\xc4\x80"
         "cme.exe",
         "", "REG_SZ", "C:\\acme\\acme.exe"},
    };
}

// Replaces the user's and the machine's App Paths with `values`, in one
// import.
void UseEntries(const std::vector<Value>& values) {
    const std::string user = "HKEY_CURRENT_USER\\" + kAppPaths;
    const std::string machine = "HKEY_LOCAL_MACHINE\\" + kAppPaths;
    const std::vector<std::string> removed = {user, machine};
    std::vector<RegistryValue> written;
    for (const Value& value : values) {
        written.push_back({(value.hive == "HKCU" ? user : machine) + "\\" + value.key, value.name,
                           value.type, value.data});
    }
    TemporaryFolder folder("/tmp/korvex-wine-reg-");
    const std::string file = folder.path() + "/entries.reg";
    WriteFile(file, RegistryFile(removed, written));
    const WatchedResult result = Wine({"reg", "import", WinePath(file)});
    ASSERT_EQ(result.status, 0) << result.out;
}

class AppPaths : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseEntries(Entries())); }

    std::string File(const std::string& name) const { return scratch_.path() + "/" + name; }

    // Launches and waits for the program's record; the record's fields.
    std::map<std::string, std::string> LaunchAndRecord(const std::vector<std::string>& options,
                                                       const std::string& record,
                                                       Streams streams = Streams::kQuiet) {
        std::vector<std::string> words = {"launchApp"};
        words.insert(words.end(), options.begin(), options.end());
        EXPECT_EQ(Shown(Tool(words, record, streams)), "true");
        EXPECT_TRUE(Eventually([&] { return Exists(record); }));
        return ParseLaunchRecord(ReadFile(record));
    }

    void Stop(const std::string& record, const std::string& specifier) {
        std::ofstream(record + ".stop").put('\n');
        EXPECT_TRUE(Eventually([&] {
            return Tool({"isAppRunning", "--specifier", specifier}) == "false";
        }));
    }

  private:
    TemporaryFolder scratch_{"/tmp/korvex-wine-test-"};
};

TEST(FreshUser, ListsTheMachinesEntriesAlone) {
    // A new user has no App Paths key at all.
    ASSERT_NO_FATAL_FAILURE(UseEntries({{"HKLM", "Machine.EXE", "", "REG_SZ", "C:\\m.exe"}}));
    EXPECT_NE(Wine({"reg", "query", "HKCU\\" + kAppPaths}).status, 0);
    EXPECT_EQ(Tool({"getTargetSpecifiers"}), "Machine,");
    EXPECT_EQ(Probe("tq/3", "", {"count", "item", "0", "item", "1"}),
              "1\n8|Machine|true\n1||false\n");
}

TEST_F(AppPaths, ListsEachProgramOnceInCaseInsensitiveOrderAndExactlyInTheCodePage) {
    // Not listed: ".exe" alone, NotAProgram.com, the nested key, the name with
    // DEL, and the name whose U+0100 code page 1252 could give only as a
    // substitute.
    EXPECT_EQ(Tool({"getTargetSpecifiers"}),
              "Batch,BatchBat,Caf\xe9,Dword,EmptyVariable,Expand,Folder,Gui,Machine,Missing,"
              "Name255,Name256,NoDefault,OtherWindow,outer,ProgramFiles,Quoted,Record,RecordDots,"
              "RecordUpper,RootedDir,Semicolon,Shared,Unc,Window,");
    EXPECT_EQ(Probe("tq/3", "", {"count", "item", "2", "item", "25"}),
              "25\n5|Caf\xe9|true\n1||false\n");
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
        {"MACHINE", "C:\\machine\\machine.exe"},
        {"Expand", "C:\\windows\\korvex\\expand.exe"},
        {"EmptyVariable", "C:\\korvex\\empty.exe"},
        {"ProgramFiles", "C:\\Program Files\\korvex\\x86.exe"},
        {"Unc", "\\\\?\\UNC\\korvex-server\\share\\unc.exe"},
        {"RootedDir", ""},
        {"Name255", "C:\\korvex\\" + std::string(251, 'n') + ".exe"},
        {"Name256", ""},
        {"Del\x7f", ""},
        {"Missing", "C:\\no\\such\\program.exe"},
        {"Caf\xc3\xa9", "C:\\cafe\\caf\xe9.exe"},
        {"Quoted", WinePath(kRecordLaunch)},
        {"Dword", ""},
        {"NoDefault", ""},
        {"inner", ""},
        {"outer.exe\\inner", ""},
        {"NotAProgram", ""},
        {"NotAProgram.com", ""},
        {"Unknown", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specifier);
        EXPECT_EQ(Tool({"getAppPath", "--specifier", c.specifier}), c.path);
    }
    // An empty specifier is a missing one.
    const WatchedResult empty = Wine({kTool, "getAppPath", "--specifier", ""});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
}

TEST_F(AppPaths, TellsInstalledProgramsAndTheirListedNames) {
    const std::string record = WinePath(kRecordLaunch);
    const struct {
        const char* specifier;
        std::string answers;  // installed, then the path's and the name's size|text|result
    } cases[] = {
        {"record",
         "true\n" + std::to_string(record.size() + 1) + "|" + record + "|true\n7|Record|true\n"},
        {"shared", "false\n19|C:\\user\\shared.exe|true\n7|Shared|true\n"},
        {"Folder", "false\n11|C:\\windows|true\n7|Folder|true\n"},
        {"NoDefault", "false\n1||false\n10|NoDefault|true\n"},
        {"Unknown", "false\n1||false\n1||false\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specifier);
        EXPECT_EQ(
            Probe("tq/3", "", {"installed", c.specifier, "path", c.specifier, "name", c.specifier}),
            c.answers);
    }
}

TEST_F(AppPaths, GivesAControllerOnlyForTheDefaultCatalogAndARevision3Client) {
    const struct {
        const char* client;
        const char* catalog;
        const char* answer;
    } cases[] = {
        {"tq/3", "", "25\n"},     {"any/3", "(null)", "25\n"}, {"tq/3", "C:\\", "null\n"},
        {"tq/3", "x", "null\n"},  {"tq/2", "", "null\n"},      {"/3", "", "null\n"},
        {"(null)", "", "null\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.catalog);
        EXPECT_EQ(Probe(c.client, c.catalog, {"count"}), c.answer);
    }
}

TEST_F(AppPaths, FillsThePathThatTheSizeCallMeasured) {
    const std::string record = WinePath(kRecordLaunch);
    const std::string size = std::to_string(record.size() + 1);
    EXPECT_EQ(Probe("tq/3", "",
                    {"pathsize", "Record", "set", "Record", "C:\\a\\much\\longer\\path\\now.exe",
                     "pathfill", "Record"}),
              size + "\nset\n" + size + "|" + record + "|true\n");
}

TEST_F(AppPaths, NothingToLaunchFindRunningOrAskToEnd) {
    for (const char* specifier : {"Missing", "Unknown", "inner", "Folder", "Dword", "NoDefault"}) {
        SCOPED_TRACE(specifier);
        EXPECT_EQ(Tool({"launchApp", "--specifier", specifier}), "false");
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", specifier}), "false");
        EXPECT_EQ(Probe("tq/3", "", {"terminate", specifier}), "false\n");
    }
}

// The run ends while the launched program still runs, with its standard
// streams on a terminal or not: the program holds nothing of the tool's, and
// a console program has a console of its own.
TEST_F(AppPaths, LaunchesWithTheCommandLineInAConsoleOfItsOwnAndSeesItRunUntilStopped) {
    const std::string record = WinePath(kRecordLaunch);
    const struct {
        const char* specifier;
        std::vector<std::string> options;
        std::string commandLine;
        std::string showWindow;
        std::string output;
        std::string console;
        std::string pathStart;
    } cases[] = {
        {"Record", {}, "\"" + record + "\"", "1", "console", "own", "C:\\korvex-extra;C:\\"},
        {"Record",
         {"--focus", "false", "--cmdLine", "a \"b c\" %PATH% ^&|<>"},
         "\"" + record + "\" a \"b c\" %PATH% ^&|<>",
         "7",
         "console",
         "own",
         "C:\\korvex-extra;C:\\"},
        {"Semicolon", {}, "\"" + record + "\"", "1", "console", "own", "C:\\korvex-semi;C:\\"},
        {"Gui",
         {"--cmdLine", "x"},
         "\"" + WinePath(kRecordLaunchGui) + "\" x",
         "1",
         "null",
         "none",
         "C:\\"},
    };
    const std::pair<Streams, const char*> streams[] = {
        {Streams::kQuiet, "quiet"},
        {Streams::kTerminal, "terminal"},
        {Streams::kAllOnTerminal, "all on terminal"},
    };
    int run = 0;
    for (const auto& s : streams) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.second) + ": " + c.specifier + " " + c.showWindow);
            const std::string file = File("record" + std::to_string(run++));
            std::vector<std::string> options = {"--specifier", c.specifier};
            options.insert(options.end(), c.options.begin(), c.options.end());
            std::map<std::string, std::string> fields = LaunchAndRecord(options, file, s.first);
            EXPECT_EQ(fields["commandLine"], c.commandLine);
            EXPECT_EQ(fields["showWindow"], c.showWindow);
            EXPECT_EQ(fields["stdOutput"], c.output);
            EXPECT_EQ(fields["console"], c.console);
            EXPECT_EQ(fields["path"].rfind(c.pathStart, 0), 0U) << fields["path"];

            // The image path that wine reports is in the file's own case and
            // without the entry's "..".
            const bool console = c.console != "none";
            for (const char* other : {"Record", "RecordUpper", "RecordDots"}) {
                EXPECT_EQ(Tool({"isAppRunning", "--specifier", other}), console ? "true" : "false")
                    << other;
            }
            EXPECT_EQ(Tool({"isAppRunning", "--specifier", "Gui"}), console ? "false" : "true");
            EXPECT_EQ(Tool({"isAppRunning", "--specifier", "Shared"}), "false");
            // A program without windows is not asked to end.
            EXPECT_EQ(Probe("tq/3", "", {"terminate", c.specifier}), "false\n");
            Stop(file, c.specifier);
        }
    }
}

TEST_F(AppPaths, RunsABatchFileOnlyWithACommandLineThatCmdLeavesAlone) {
    for (const char* specifier : {"Batch", "BatchBat"}) {
        SCOPED_TRACE(specifier);
        const std::string record = File(std::string("batch-") + specifier);
        EXPECT_EQ(Tool({"launchApp", "--specifier", specifier, "--cmdLine", "one two.txt"}, record),
                  "true");
        // cmd may write the echoed line and its end apart: wait for the end.
        ASSERT_TRUE(Eventually([&] {
            const std::string text = ReadFile(record);
            return !text.empty() && text.back() == '\n';
        })) << ReadFile(record);
        EXPECT_EQ(ReadFile(record), "args=one two.txt\r\n");
        unlink(record.c_str());

        for (const char* cmdLine :
             {"a & echo b", "a | b", "a < b", "a > b", "a ^ b", "%PATH%", "\"a\"", "a&b"}) {
            SCOPED_TRACE(cmdLine);
            EXPECT_EQ(Tool({"launchApp", "--specifier", specifier, "--cmdLine", cmdLine}, record),
                      "false");
        }
        // Nothing was started that could still write the record.
        EXPECT_FALSE(Exists(record));
    }
}

// Asks `done` until it holds, for 30 s at most.
bool Within30s(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// TerminateApp asks the program's own windows, and no other program's, to
// close, and says so.
TEST_F(AppPaths, AsksOnlyTheProgramsWindowsToClose) {
    const std::filesystem::path other = KORVEX_WINEPREFIX "/drive_c/korvex/other-window.exe";
    std::filesystem::create_directories(other.parent_path());
    std::filesystem::copy_file(kFocusWindow, other,
                               std::filesystem::copy_options::overwrite_existing);
    const auto running = [](const char* specifier) {
        return Tool({"isAppRunning", "--specifier", specifier});
    };
    const auto asked = [](const char* specifier) {
        return Probe("tq/3", "", {"terminate", specifier}) == "true\n";
    };
    for (const char* specifier : {"Window", "OtherWindow"}) {
        ASSERT_EQ(Tool({"launchApp", "--specifier", specifier}), "true");
        ASSERT_TRUE(Within30s([&] { return running(specifier) == "true"; })) << specifier;
    }
    // Once its window is there.
    EXPECT_TRUE(Within30s([&] { return asked("Window"); }));
    EXPECT_TRUE(Within30s([&] { return running("Window") == "false"; }));
    EXPECT_EQ(running("OtherWindow"), "true");
    EXPECT_TRUE(Within30s([&] { return asked("OtherWindow"); }));
    EXPECT_TRUE(Within30s([&] { return running("OtherWindow") == "false"; }));
}

// A launch keeps no handle of the program's process or thread, in the
// foreground or the background.  The first background launch of a program
// with a window opens what the probe's windowing needs once; RecordLaunch
// without KORVEX_RECORD ends at once.
TEST_F(AppPaths, KeepsNoHandleOfALaunchedProgram) {
    const std::vector<std::string> lines = korvextest::Lines(Probe(
        "tq/3", "",
        {"launch", "Window", "false", "handles", "launch", "Record", "true", "launch", "Record",
         "false", "launch", "Gui", "false", "launch", "Window", "false", "handles"}));
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_EQ(lines[0], "true");
    EXPECT_EQ(lines[2] + lines[3] + lines[4] + lines[5], "truetruetruetrue");
    EXPECT_EQ(lines[6], lines[1]) << "handles before and after four launches";
    EXPECT_TRUE(Within30s([] { return Probe("tq/3", "", {"terminate", "Window"}) == "true\n"; }));
}

}  // namespace
