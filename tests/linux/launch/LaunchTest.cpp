// The real KorvexControlCmd and Linux control library over fixture XDG trees:
// launchApp starts a program that records how it was started, and isAppRunning
// is asked about it while it runs and after it was stopped.
//
// This process is a subreaper, so every detached program it causes to start
// becomes its child once the tool has ended: each test kills what it started by
// the pid in its record and reaps it, and "nothing started" is checkable as "no
// child and no record".
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "Processes.h"
#include "RecorderRecord.h"
#include "TestFiles.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildPids;
using korvextest::ChildResult;
using korvextest::DesktopEntry;
using korvextest::Exists;
using korvextest::FilesEndingIn;
using korvextest::FixtureTree;
using korvextest::Lines;
using korvextest::PollUntil;
using korvextest::ProcessState;
using korvextest::ReadFile;
using korvextest::RunChild;
using korvextest::WriteFile;
using korvextest::XdgEnvironment;
using Record = korvextest::RecorderRecord;
using ::testing::AnyOf;
using ::testing::EndsWith;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// How long a program may take to start, or the tool to end.
constexpr auto kDeadline = 10s;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool Stop(pid_t pid) {
    return korvextest::StopAndReap(pid, kDeadline);
}

// Kills a child and waits until it is a zombie, not yet reaped.
bool KillLeavingZombie(pid_t pid) {
    kill(pid, SIGKILL);
    return PollUntil(kDeadline, [pid] { return ProcessState(pid) == 'Z'; });
}

// A fixture tree under a fresh temporary folder:
//   data/applications/  the user's entries (XDG_DATA_HOME=data)
//   sys/                the only system data folder, empty
//   bin/korvex-rec      this test's own copy of the recorder, so that another
//                       test's recorder never counts as running here
//   rec/                where programs leave their records
//   work/               a working folder with files in it
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"data/applications", "sys", "home", "rec"}) {
            tree_.Folder(dir);
        }
        tree_.File("work/file1", "");
        tree_.File("work/file2", "");
        tree_.Copy(KORVEX_RECORDER, "bin/korvex-rec");
    }

    void TearDown() override {
        // Programs are left here only when a test failed half-way.
        EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)) << "a program could not be reaped";
    }

    // @ROOT@ and @REC@ stand for the fixture's folder and recorder.
    std::string Expand(const std::string& text) const {
        return Replace(Replace(text, "@ROOT@", root_), "@REC@", recorder_);
    }

    // Writes data/applications/ID.desktop; returns its path.
    std::string AddEntry(const std::string& id, const std::string& lines) const {
        const std::string relative = "data/applications/" + id + ".desktop";
        tree_.File(relative, DesktopEntry().Name("Korvex Recorder").Lines(Expand(lines)).Text());
        return tree_.Path(relative);
    }

    std::string DefaultPath() const { return root_ + "/bin:/usr/bin:/bin"; }

    std::vector<std::string> Environment(const std::string& path) const {
        return XdgEnvironment()
            .Home(root_ + "/home")
            .DataHome(root_ + "/data")
            .DataDirs({root_ + "/sys"})
            .Set("PATH", path)
            .Set("KORVEX_RECORD_DIR", root_ + "/rec")
            .Variables();
    }

    // Runs the tool with its output on pipes read to their end.  A program that
    // kept those pipes would hold the read until it ends, so the read has a
    // deadline and the test fails instead of hanging.
    ChildResult Tool(const std::vector<std::string>& words,
                     const std::vector<std::string>& extraEnvironment = {},
                     const std::string& path = "", const std::string& tool = KORVEX_TOOL) {
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), words.begin(), words.end());
        ChildOptions options;
        options.environment = Environment(path.empty() ? DefaultPath() : path);
        options.environment.insert(options.environment.end(), extraEnvironment.begin(),
                                   extraEnvironment.end());
        options.deadline = kDeadline;
        const ChildResult result = RunChild(argv, options);
        EXPECT_FALSE(result.timedOut) << "the tool's output was still open at the deadline";
        // A sanitizer's report (a leak at exit) goes to standard error and the status.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result;
    }

    std::string IsAppRunning(const std::string& specifier) {
        return Tool({"isAppRunning", "--specifier", specifier}).out;
    }

    // The record of a program started since the last call; it is consumed.
    std::optional<Record> WaitForRecord() {
        std::vector<std::string> files;
        if (!PollUntil(kDeadline, [&] { return !(files = RecordFiles()).empty(); })) {
            return std::nullopt;
        }
        std::optional<Record> record = korvextest::ReadRecorderRecord(files[0]);
        unlink(files[0].c_str());
        return record;
    }

    std::vector<std::string> RecordFiles() const { return korvextest::RecordFiles(root_ + "/rec"); }

    // The pid that the waiting script wrote, 0 when none came.
    pid_t WaitForScript() {
        std::vector<std::string> files;
        std::string text;
        PollUntil(kDeadline, [&] {
            files = FilesEndingIn(root_ + "/rec", ".pid");
            text = files.empty() ? "" : ReadFile(files[0]);
            return !text.empty() && text.back() == '\n';
        });
        return text.empty() ? 0 : atoi(text.c_str());
    }

    // A #!/bin/sh script that reports its pid and then blocks opening a FIFO
    // that no one writes, starting no process of its own.
    std::string AddWaitingScript() const {
        const std::string fifo = root_ + "/rec/never";
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string script = root_ + "/bin/korvex-wait";
        WriteFile(script,
                  "#!/bin/sh\n"
                  "echo $$ >\"$KORVEX_RECORD_DIR/$$.pid\"\n"
                  "read line <\"$KORVEX_RECORD_DIR/never\"\n",
                  0755);
        return script;
    }

    // Starts a program directly, with the fixture's environment.
    pid_t StartByHand(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder) const {
        std::vector<std::string> environment = Environment(DefaultPath());
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment) {
            envp.push_back(const_cast<char*>(variable.c_str()));
        }
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) == 0) {
                execve(program.c_str(), argv.data(), envp.data());
            }
            _exit(127);
        }
        return pid;
    }

    // After the tool has ended, whatever it started is a child of this process.
    bool NothingStarted() const { return RecordFiles().empty() && ChildPids().empty(); }

    FixtureTree tree_{"/tmp/kvl-"};
    const std::string root_ = tree_.Root();
    const std::string recorder_ = tree_.Path("bin/korvex-rec");
};

// Launching an entry: the Exec line's words, then the cmdLine's words.
struct ArgumentCase {
    const char* name;
    std::string entry;  // lines below Type and Name; @ROOT@ and @REC@ expanded
    std::string cmdLine;
    std::vector<std::string> words;           // argv after argv[0]; @ENTRY@ for the entry's file
    std::string program = "@REC@";            // the executable that must run
    std::vector<std::string> untouched = {};  // files that a shell would have created
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ArgumentCase> ArgumentCases() {
    return {
        {"FileAndUrlCodesDropped", "Exec=@REC@ %f %F %u %U kept\n", "", {"kept"}},
        {"IconCodeWithIcon", "Exec=@REC@ %i\nIcon=korvex-icon\n", "", {"--icon", "korvex-icon"}},
        {"IconCodeWithoutIcon", "Exec=@REC@ %i after\n", "", {"after"}},
        {"NameAndEntryFileCodes",
         "Exec=@REC@ %c %k\nName[fr]=Enregistreur\n",
         "",
         {"Korvex Recorder", "@ENTRY@"}},
        {"PerCentSigns", "Exec=@REC@ 100%% %%f\n", "", {"100%", "%f"}},
        // The file's \\ is one backslash once the value is read; then the Exec
        // quoting rules apply.
        {"QuotedExecWords",
         R"(Exec=@REC@ "two words" "q\\"x" "d\\$e" "b\\\\s" "g\\`h" "a;b|c>d")"
         "\n",
         "",
         {"two words", "q\"x", "d$e", "b\\s", "g`h", "a;b|c>d"}},
        {"ProgramFoundThroughPath", "Exec=korvex-rec looked-up\n", "", {"looked-up"}},
        {"QuotedProgramWithBlank",
         "Exec=\"@ROOT@/my bin/korvex-rec\" x\n",
         "",
         {"x"},
         "@ROOT@/my bin/korvex-rec"},
        {"CmdLineWords", "Exec=@REC@ e\n", "one two  three", {"e", "one", "two", "three"}},
        {"CmdLineEmpty", "Exec=@REC@ e\n", "", {"e"}},
        {"CmdLineBlanks", "Exec=@REC@ e\n", "  \t  ", {"e"}},
        {"CmdLineQuotes",
         "Exec=@REC@ e\n",
         R"('a b' "c d" e\ f '' "")",
         {"e", "a b", "c d", "e f", "", ""}},
        {"CmdLineBackslashes",
         "Exec=@REC@ e\n",
         R"("x\"y" 'p\q' "a\\b" \'z "\$v" a\\)",
         {"e", "x\"y", "p\\q", "a\\b", "'z", "$v", "a\\"}},
        {"CmdLineHashIsOrdinary", "Exec=@REC@ e\n", "#h a#b # c", {"e", "#h", "a#b", "#", "c"}},
        {"CmdLineSubstitutionsLiteral",
         "Exec=@REC@ e\n",
         "$(touch @ROOT@/x) `touch @ROOT@/y`",
         {"e", "$(touch", "@ROOT@/x)", "`touch", "@ROOT@/y`"},
         "@REC@",
         {"@ROOT@/x", "@ROOT@/y"}},
        {"CmdLineOperatorsLiteral",
         "Exec=@REC@ e\nPath=@ROOT@/work\n",
         "a;b ; c|d * >out $HOME ~ &",
         {"e", "a;b", ";", "c|d", "*", ">out", "$HOME", "~", "&"},
         "@REC@",
         {"@ROOT@/work/out"}},
    };
}

class ArgumentTest : public LaunchTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTest, ProgramGetsExecWordsThenCmdLineWords) {
    const ArgumentCase& c = GetParam();
    const std::string program = Expand(c.program);
    if (program != recorder_) {
        tree_.Copy(KORVEX_RECORDER, program.substr(root_.size() + 1));
    }
    const std::string entry = AddEntry("app", c.entry);
    const std::string cmdLine = Expand(c.cmdLine);
    ASSERT_LE(cmdLine.size(), 63U) << "the tool would cut it";

    const ChildResult result = Tool({"launchApp", "--specifier", "app", "--cmdLine", cmdLine});
    EXPECT_EQ(result.out, "true");
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";
    EXPECT_TRUE(Stop(record->pid));

    EXPECT_EQ(record->exe, program);
    ASSERT_FALSE(record->args.empty());
    EXPECT_THAT(record->args[0], AnyOf(program, "korvex-rec"));
    std::vector<std::string> expected;
    for (const std::string& word : c.words) {
        expected.push_back(Replace(Expand(word), "@ENTRY@", entry));
    }
    EXPECT_EQ(std::vector<std::string>(record->args.begin() + 1, record->args.end()), expected);
    for (const std::string& file : c.untouched) {
        EXPECT_FALSE(Exists(Expand(file))) << "a shell ran the command line";
    }
}

INSTANTIATE_TEST_SUITE_P(Launch, ArgumentTest, ::testing::ValuesIn(ArgumentCases()),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) {
                             return std::string(info.param.name);
                         });

// Launches that must answer false and start nothing.
struct RefusedCase {
    const char* name;
    std::string entry;  // app.desktop's lines; none written when empty
    std::string cmdLine;
    std::string specifier = "app";
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RefusedCase> RefusedCases() {
    return {
        {"UnknownSpecifier", "Exec=@REC@\n", "", "nosuch"},
        {"MissingAbsoluteProgram", "Exec=@ROOT@/bin/absent\n", ""},
        {"MissingPathProgram", "Exec=korvex-absent\n", ""},
        {"ProgramNotExecutable", "Exec=@ROOT@/work/file1\n", ""},
        {"NoExec", "Icon=korvex-icon\n", ""},
        {"EmptyExec", "Exec=\n", ""},
        {"ExecUnbalancedQuote", "Exec=@REC@ \"open\n", ""},
        {"CmdLineUnbalancedSingleQuote", "Exec=@REC@\n", "a 'open"},
        {"CmdLineUnbalancedDoubleQuote", "Exec=@REC@\n", "a \"open"},
        {"CmdLineTrailingBackslash", "Exec=@REC@\n", "a b\\"},
    };
}

class RefusedTest : public LaunchTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, AnswersFalseAndStartsNothing) {
    const RefusedCase& c = GetParam();
    if (!c.entry.empty()) {
        AddEntry("app", c.entry);
    }
    const ChildResult result =
        Tool({"launchApp", "--specifier", c.specifier, "--cmdLine", c.cmdLine});
    EXPECT_EQ(result.out, "false");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(NothingStarted());
}

INSTANTIATE_TEST_SUITE_P(Launch, RefusedTest, ::testing::ValuesIn(RefusedCases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

// Terminal=true: the first terminal emulator found, in a fixed order of preference.
struct TerminalCase {
    const char* name;
    std::vector<std::string> installed;  // stand-ins on PATH, copies of the recorder
    std::string chosen;
    std::string option;  // what comes before the program
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<TerminalCase> TerminalCases() {
    return {
        {"XTerminalEmulatorFirst",
         {"xterm", "konsole", "gnome-terminal", "x-terminal-emulator"},
         "x-terminal-emulator",
         "-e"},
        {"GnomeTerminal", {"xterm", "xfce4-terminal", "gnome-terminal"}, "gnome-terminal", "--"},
        {"MateTerminal", {"xterm", "xfce4-terminal", "mate-terminal"}, "mate-terminal", "-x"},
        {"Xfce4Terminal", {"xterm", "tilix", "xfce4-terminal"}, "xfce4-terminal", "-x"},
        {"Tilix", {"xterm", "konsole", "tilix"}, "tilix", "-e"},
        {"RxvtBeforeXterm", {"xterm", "rxvt"}, "rxvt", "-e"},
        {"XtermLast", {"xterm"}, "xterm", "-e"},
    };
}

class TerminalTest : public LaunchTest, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalTest, RunsTheProgramInTheFirstTerminalFound) {
    const TerminalCase& c = GetParam();
    const std::string terminals = root_ + "/term";
    tree_.Folder("term");
    for (const std::string& name : c.installed) {
        tree_.Copy(KORVEX_RECORDER, "term/" + name);
    }
    AddEntry("app", "Exec=@REC@ t1 \"t 2\"\nTerminal=true\n");

    const ChildResult result =
        Tool({"launchApp", "--specifier", "app", "--cmdLine", "c1"}, {}, terminals);
    EXPECT_EQ(result.out, "true");
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no terminal started";
    EXPECT_TRUE(Stop(record->pid));
    EXPECT_EQ(record->exe, terminals + "/" + c.chosen);
    ASSERT_FALSE(record->args.empty());
    EXPECT_EQ(std::vector<std::string>(record->args.begin() + 1, record->args.end()),
              (std::vector<std::string>{c.option, recorder_, "t1", "t 2", "c1"}));
}

INSTANTIATE_TEST_SUITE_P(Launch, TerminalTest, ::testing::ValuesIn(TerminalCases()),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LaunchTest, TerminalEntryWithoutTerminalIsNotStarted) {
    AddEntry("app", "Exec=@REC@\nTerminal=true\n");
    EXPECT_EQ(Tool({"launchApp", "--specifier", "app"}, {}, root_ + "/bin").out, "false");
    EXPECT_TRUE(NothingStarted());
}

TEST_F(LaunchTest, ProgramRunsDetachedInTheEntrysFolder) {
    AddEntry("app", "Exec=@REC@\nPath=@ROOT@/work\n");
    // Without O_CLOEXEC, so that the tool inherits it.
    const int inherited = open((root_ + "/work/file1").c_str(), O_RDONLY);
    // cppcheck-suppress resourceLeak ; the assertion returns only when nothing was opened
    ASSERT_GE(inherited, 0);
    const ChildResult result = Tool({"launchApp", "--specifier", "app"});
    close(inherited);
    EXPECT_EQ(result.out, "true");
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";
    // The tool's output was read to its end, and the program still runs.
    const char state = ProcessState(record->pid);
    EXPECT_TRUE(Stop(record->pid));
    EXPECT_NE(state, 0);
    EXPECT_NE(state, 'Z');

    EXPECT_TRUE(record->sessionLeader);
    EXPECT_THAT(record->fds, UnorderedElementsAre("0=/dev/null", "1=/dev/null", "2=/dev/null"));
    EXPECT_EQ(record->cwd, root_ + "/work");
}

// Signals the caller ignores or blocks do not reach the program: it starts
// with default dispositions and an empty mask, as a desktop launcher's does.
TEST_F(LaunchTest, ProgramStartsWithDefaultSignals) {
    AddEntry("app", "Exec=@REC@\n");
    ChildOptions options;
    options.environment = Environment(DefaultPath());
    // SIGRTMAX: the last of the 64 that the program sets back.
    options.ignoredSignals = {SIGTERM, SIGINT, SIGPIPE, SIGHUP, SIGQUIT, SIGRTMAX};
    options.blockedSignals = {SIGUSR1, SIGUSR2, SIGCHLD, SIGTERM};
    options.deadline = kDeadline;
    const ChildResult result = RunChild({KORVEX_TOOL, "launchApp", "--specifier", "app"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "true");
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";
    std::map<std::string, std::string> masks;
    for (const std::string& line :
         Lines(ReadFile("/proc/" + std::to_string(record->pid) + "/status"))) {
        for (const char* field : {"SigIgn:", "SigBlk:"}) {
            if (line.rfind(field, 0) == 0) {
                masks[field] = line.substr(line.find_first_not_of(" \t", std::strlen(field)));
            }
        }
    }
    EXPECT_TRUE(Stop(record->pid));
    EXPECT_EQ(masks["SigIgn:"], "0000000000000000");
    EXPECT_EQ(masks["SigBlk:"], "0000000000000000");
}

// Whatever the tool was started with, the program gets 0, 1 and 2 on
// /dev/null: a stream left closed would become the program's first open().
class ClosedStreamTest : public LaunchTest,
                         public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(ClosedStreamTest, ProgramStillStartsWithNullStreams) {
    AddEntry("app", "Exec=@REC@\n");
    ChildOptions options;
    options.environment = Environment(DefaultPath());
    options.closedStreams = GetParam();
    options.deadline = kDeadline;
    const ChildResult result = RunChild({KORVEX_TOOL, "launchApp", "--specifier", "app"}, options);
    EXPECT_FALSE(result.timedOut);
    // A closed standard output is still the tool's failure to answer.
    const bool outputClosed =
        std::count(options.closedStreams.begin(), options.closedStreams.end(), STDOUT_FILENO) > 0;
    EXPECT_EQ(result.out, outputClosed ? "" : "true");
    EXPECT_EQ(result.status, outputClosed ? 1 : 0);
    if (!outputClosed) {
        EXPECT_EQ(result.err, "");
    }
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";
    EXPECT_TRUE(Stop(record->pid));
    EXPECT_THAT(record->fds, UnorderedElementsAre("0=/dev/null", "1=/dev/null", "2=/dev/null"));
}

INSTANTIATE_TEST_SUITE_P(Launch, ClosedStreamTest,
                         ::testing::Values(std::vector<int>{0}, std::vector<int>{1},
                                           std::vector<int>{2}, std::vector<int>{0, 1, 2}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& info) {
                             std::string name = "Closed";
                             for (const int stream : info.param) {
                                 name += std::to_string(stream);
                             }
                             return name;
                         });

// A file the kernel will not execute is not run by a shell in its place.
TEST_F(LaunchTest, FileTheKernelRefusesIsNotStarted) {
    // An ELF header for a machine that no kernel knows.
    std::string elf(64, '\0');
    elf.replace(0, 7,
                "\x7f"
                "ELF\x02\x01\x01");
    elf[16] = 2;  // ET_EXEC
    elf[18] = '\x99';
    elf[19] = '\x99';
    const std::pair<const char*, std::string> refused[] = {
        {"foreign ELF", elf},
        {"script without #!", "touch " + root_ + "/work/ran\n"},
    };
    for (const auto& [what, content] : refused) {
        SCOPED_TRACE(what);
        WriteFile(root_ + "/bin/refused", content, 0755);
        AddEntry("app", "Exec=@ROOT@/bin/refused\n");
        EXPECT_EQ(Tool({"launchApp", "--specifier", "app"}).out, "false");
        EXPECT_TRUE(korvextest::NoChildrenLeft(kDeadline));
        EXPECT_FALSE(Exists(root_ + "/work/ran"));
    }
}

// focus false asks window managers not to focus the new window through a
// startup identifier with timestamp 0; the tool's own identifier and
// activation token are never passed on.
struct FocusCase {
    const char* name;
    std::vector<std::string> focusOption;
    bool inherited;  // the tool itself was started with an identifier and a token
};

void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kInheritedId = "korvex-inherited_TIME0";
const std::string kInheritedToken = "korvex-inherited-token";

class FocusTest : public LaunchTest, public ::testing::WithParamInterface<FocusCase> {};

// Without an X server (the tool's environment has no DISPLAY): the identifier
// carries time 0 only without focus, the inherited one is never passed on,
// and the inherited activation token only to a launch to be focused, as the
// startup identifier too.
TEST_P(FocusTest, StartupIdentifierCarriesTimeZeroOnlyWithoutFocus) {
    const FocusCase& c = GetParam();
    AddEntry("app", "Exec=@REC@\n");
    std::vector<std::string> words = {"launchApp", "--specifier", "app"};
    words.insert(words.end(), c.focusOption.begin(), c.focusOption.end());
    std::vector<std::string> environment;
    if (c.inherited) {
        environment = {"DESKTOP_STARTUP_ID=" + kInheritedId,
                       "XDG_ACTIVATION_TOKEN=" + kInheritedToken};
    }
    EXPECT_EQ(Tool(words, environment).out, "true");
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";
    EXPECT_TRUE(Stop(record->pid));

    const std::string id = record->startupId.value_or("");
    const bool background = !c.focusOption.empty() && c.focusOption.back() == "false";
    if (background) {
        EXPECT_THAT(id, EndsWith("_TIME0"));
    } else {
        // GTK reads the token only there.
        EXPECT_EQ(id, c.inherited ? kInheritedToken : "");
    }
    EXPECT_NE(id, kInheritedId);
    EXPECT_EQ(record->activationToken.value_or(""),
              c.inherited && !background ? kInheritedToken : "");
}

INSTANTIATE_TEST_SUITE_P(Launch, FocusTest,
                         ::testing::Values(FocusCase{"Default", {}, false},
                                           FocusCase{"True", {"--focus", "true"}, false},
                                           FocusCase{"False", {"--focus", "false"}, false},
                                           FocusCase{"DefaultInherited", {}, true},
                                           FocusCase{"TrueInherited", {"--focus", "true"}, true},
                                           FocusCase{"FalseInherited", {"--focus", "false"}, true}),
                         [](const ::testing::TestParamInfo<FocusCase>& info) {
                             return std::string(info.param.name);
                         });

// An X display that is gone, or whose server takes connections but never
// answers (a socket on the loopback that accepts and says nothing): the
// launch is as without X, once the focus helper has given up within its
// bound, and the program has the library's own identifier.
TEST_F(LaunchTest, WithoutAnAnsweringXServerTheLaunchIsAsWithoutX) {
    AddEntry("app", "Exec=@REC@\n");
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    int display = -1;
    for (int number = 100; number < 200 && display < 0; ++number) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            display = number;
        }
    }
    ASSERT_GE(display, 0);
    ASSERT_EQ(listen(silent, 8), 0);
    for (const std::string& name :
         {std::string("unix:65000"), "127.0.0.1:" + std::to_string(display)}) {
        SCOPED_TRACE(name);
        for (const char* focus : {"false", "true"}) {
            EXPECT_EQ(
                Tool({"launchApp", "--specifier", "app", "--focus", focus}, {"DISPLAY=" + name})
                    .out,
                "true");
            const std::optional<Record> record = WaitForRecord();
            ASSERT_TRUE(record) << "no program started";
            EXPECT_TRUE(Stop(record->pid));
            if (std::string(focus) == "false") {
                EXPECT_THAT(record->startupId.value_or(""), StartsWith("KorvexControl-"));
                EXPECT_THAT(record->startupId.value_or(""), EndsWith("_TIME0"));
            } else {
                EXPECT_EQ(record->startupId, std::nullopt);
            }
            // The helper ended by itself.
            EXPECT_TRUE(korvextest::NoChildrenLeft(kDeadline));
        }
    }
    close(silent);
}

TEST_F(LaunchTest, RunningWhileTheProgramRunsAndNotOnceStopped) {
    AddEntry("app", "Exec=@REC@\n");
    EXPECT_EQ(IsAppRunning("app"), "false");
    ASSERT_EQ(Tool({"launchApp", "--specifier", "app"}).out, "true");
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";

    EXPECT_EQ(IsAppRunning("app"), "true");
    EXPECT_EQ(IsAppRunning("nosuch"), "false");
    ASSERT_TRUE(KillLeavingZombie(record->pid));
    EXPECT_EQ(IsAppRunning("app"), "false") << "a zombie does not run";
    EXPECT_TRUE(Stop(record->pid));
    EXPECT_EQ(IsAppRunning("app"), "false");
}

TEST_F(LaunchTest, ScriptRunByShellIsRunning) {
    AddWaitingScript();
    AddEntry("wait", "Exec=korvex-wait\n");
    ASSERT_EQ(Tool({"launchApp", "--specifier", "wait"}).out, "true");
    const pid_t pid = WaitForScript();
    ASSERT_NE(pid, 0) << "the script did not start";

    EXPECT_EQ(IsAppRunning("wait"), "true");
    EXPECT_TRUE(Stop(pid));
    EXPECT_EQ(IsAppRunning("wait"), "false");
}

TEST_F(LaunchTest, ScriptNamedRelativeToTheShellsFolderIsRunning) {
    AddWaitingScript();
    AddEntry("wait", "Exec=@ROOT@/bin/korvex-wait\n");
    const pid_t pid = StartByHand("/bin/sh", {"sh", "korvex-wait"}, root_ + "/bin");
    ASSERT_EQ(WaitForScript(), pid);

    EXPECT_EQ(IsAppRunning("wait"), "true");
    EXPECT_TRUE(Stop(pid));
    EXPECT_EQ(IsAppRunning("wait"), "false");
}

// A hard link is the program's file under another path, which resolves to
// itself: a script run through it is not the program.
TEST_F(LaunchTest, ScriptRunThroughAHardLinkIsAnotherProgram) {
    const std::string script = AddWaitingScript();
    const std::string hardLink = root_ + "/bin/korvex-wait-again";
    ASSERT_EQ(link(script.c_str(), hardLink.c_str()), 0);
    AddEntry("wait", "Exec=@ROOT@/bin/korvex-wait\n");
    const pid_t pid = StartByHand("/bin/sh", {"sh", hardLink}, root_);
    ASSERT_EQ(WaitForScript(), pid);

    EXPECT_EQ(IsAppRunning("wait"), "false");
    EXPECT_TRUE(Stop(pid));
}

TEST_F(LaunchTest, PathLinkingToTheRunningProgramIsRunning) {
    tree_.Folder("links");
    ASSERT_EQ(symlink(recorder_.c_str(), (root_ + "/links/korvex-link").c_str()), 0);
    AddEntry("app", "Exec=@REC@\n");
    AddEntry("linked", "Exec=@ROOT@/links/korvex-link\n");
    ASSERT_EQ(Tool({"launchApp", "--specifier", "app"}).out, "true");
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";

    EXPECT_EQ(IsAppRunning("linked"), "true");
    EXPECT_TRUE(Stop(record->pid));
    EXPECT_EQ(IsAppRunning("linked"), "false");
}

// The kernel shows a program whose file was removed as "PATH (deleted)".
TEST_F(LaunchTest, ProgramReplacedWhileRunningIsRunning) {
    AddEntry("app", "Exec=@REC@\n");
    const pid_t pid = StartByHand(recorder_, {"renamed"}, root_);
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";
    ASSERT_EQ(unlink(recorder_.c_str()), 0);
    tree_.Copy(KORVEX_RECORDER, "bin/korvex-rec");

    EXPECT_EQ(IsAppRunning("app"), "true");
    EXPECT_TRUE(Stop(pid));
}

TEST_F(LaunchTest, ProgramWhoseNameEndsInDeletedIsAnotherProgram) {
    AddEntry("app", "Exec=@REC@\n");
    const std::string other = recorder_ + " (deleted)";
    tree_.Copy(KORVEX_RECORDER, "bin/korvex-rec (deleted)");
    const pid_t pid = StartByHand(other, {"renamed"}, root_);
    const std::optional<Record> record = WaitForRecord();
    ASSERT_TRUE(record) << "no program started";

    EXPECT_EQ(IsAppRunning("app"), "false");
    EXPECT_TRUE(Stop(pid));
}

// The tool asking about its own program does not see itself.
TEST_F(LaunchTest, ToolDoesNotSeeItselfRunning) {
    const std::string tool = root_ + "/bin/KorvexControlCmd";
    tree_.Copy(KORVEX_TOOL, "bin/KorvexControlCmd");
    tree_.Copy(KORVEX_LIBRARY, std::string("bin/") + KORVEX_LIBRARY_NAME);
    AddEntry("tool", "Exec=@ROOT@/bin/KorvexControlCmd\n");
    EXPECT_EQ(Tool({"isAppRunning", "--specifier", "tool"}, {}, "", tool).out, "false");
}

}  // namespace
