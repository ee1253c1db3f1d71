// The real KorvexControlCmd run as a child process against the scripted control
// library: exact standard output, standard error, exit status and library calls
// for each command line.  Built twice: for the native tool, and with KORVEX_WINE
// for the Windows tool run under wine, which must give the same bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro of its own, Clang through __has_feature.
#define KORVEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if because a preprocessor without __has_feature could not
// parse it as part of the #elif condition.
#define KORVEX_UNDER_ASAN 1
#endif
#endif

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::Lines;
using korvextest::ReadFile;
using korvextest::RunChild;
using korvextest::StdoutTarget;
using korvextest::TemporaryFolder;
using korvextest::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stands for the long usage text in the table below; the parameterised test swaps in the fixture's
// content before it compares.
const std::string kUsageMarker = "<usage>";

// Reads the fixture at the first call and keeps it for the rest of the test program's run.
const std::string& UsageText() {
    static const std::string text = ReadFile(KORVEX_FIXTURES_DIR "/usage.txt");
    return text;
}

// A scratch folder with the double's script and call log.
class ToolRun {
  public:
    // The script is written even when empty. The members are initialised before this body runs, so
    // the folder already exists.
    explicit ToolRun(const std::string& script = "") { WriteFile(dir_ + "/script", script); }

    // Runs the tool from libraryDir, which decides the library it loads: the scripted double by
    // default, another one when a test passes its folder.
    ChildResult Run(const std::vector<std::string>& words, ChildOptions options = {},
                    const std::string& libraryDir = KORVEX_DOUBLE_DIR) {
        // The tool loads the library beside it, so each library's folder
        // holds a copy of the tool.
#ifdef KORVEX_WINE
        std::vector<std::string> argv = {KORVEX_WINE, libraryDir + "/KorvexControlCmd.exe"};
        // Any environment the caller put into the options is replaced. The two paths are
        // translated because the double opens them as a Windows program would.
        options.environment = korvextest::WineEnvironment(
            KORVEX_WINEPREFIX, {"KORVEX_DOUBLE_SCRIPT=" + korvextest::WinePath(dir_ + "/script"),
                                "KORVEX_DOUBLE_CALLS=" + korvextest::WinePath(dir_ + "/calls")});
        argv.insert(argv.end(), words.begin(), words.end());
        return RunChild(argv, options);
#else
        // Passing the options on keeps the output target, address space limit and working folder a
        // test has set.
        return RunProgram(libraryDir + "/KorvexControlCmd", words, options);
#endif
    }

    // The tool started by the name `program` (as execve is given it).
    ChildResult RunProgram(const std::string& program, const std::vector<std::string>& words,
                           ChildOptions options = {}) {
        std::vector<std::string> argv = {program};
        // Sets the whole environment, so a caller's own entries are lost; the double finds its
        // script and its log through these two variables.
        options.environment = {"KORVEX_DOUBLE_SCRIPT=" + dir_ + "/script",
                               "KORVEX_DOUBLE_CALLS=" + dir_ + "/calls"};
        argv.insert(argv.end(), words.begin(), words.end());
        return RunChild(argv, options);
    }

    // The library calls of the run in order, one per line. A tool run that ends before it reaches
    // the library is expected to leave none.
    std::vector<std::string> Calls() const {
        return Lines(ReadFile(dir_ + "/calls"));
    }

  private:
    // Must stay declared before dir_, which is initialised from it: members are set up in
    // declaration order. It also has to live as long as the object, since the script and the log
    // are kept in it.
    TemporaryFolder folder_{"/tmp/korvexcmd-test-"};
    const std::string dir_ = folder_.path();
};

// One command line with everything it must produce. Standard error is not a field because every
// case in the table expects it to be empty, even those with status 1.
struct Case {
    const char* name;
    std::vector<std::string> words;
    // Settings for the double, one key=value per line. With path=abcdef and pathSize=3 the
    // expected output is abc: the tool may print no more bytes than the size it was told.
    std::string script;
    std::string out;  // kUsageMarker for the usage text
    // Usage cases expect 0, wrong command lines included; 1 is for an option that lacks its value,
    // or a command whose specifier is missing or empty.
    int status;
    // Compared whole and in order, so an extra, missing or swapped call fails the case.
    std::vector<std::string> calls;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string Bytes(std::size_t count, char c = 'a') {
    return std::string(count, c);
}

// The longest option value that arrives whole. One byte more is cut from the end: k63 + "b" has 64
// bytes and must reach the library as k63, as must 100 times 'a'.
const std::string k63 = Bytes(63);

// Adds the quotes the call log puts around strings; it escapes nothing, so it suits plain text
// such as k63.
std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The expected calls show the order of the tool's work. Options are checked first: a misspelt
// option or a stray word gives the usage text with no call at all. The command word is judged
// after Create, so GetAppPath in the wrong case gives the same text but leaves one call. The first
// word is taken as the command whatever it looks like, so a lone --specifier is an unknown
// command, not an option without its value.
std::vector<Case> Cases() {
    // The first call of every case that reaches the library. The focus argument logged in later
    // calls is true unless the last --focus value is exactly "false": FALSE, falsey, fals and an
    // empty value all count as true, and so does leaving the option out.
    const std::string create = R"(Create("tq/3",""))";
    return {
        {"NoWords", {}, "", kUsageMarker, 0, {}},
        {"SpecifierWithoutValue", {"getAppPath", "--specifier"}, "", "", 1, {}},
        {"FocusWithoutValue", {"launchApp", "--specifier", "v", "--focus"}, "", "", 1, {}},
        {"CmdLineWithoutValue", {"launchApp", "--cmdLine"}, "", "", 1, {}},
        {"OptionNameAsValue",
         {"isAppRunning", "--specifier", "--focus"},
         "running=true",
         "true",
         0,
         {create, R"(IsAppRunning("--focus"))"}},
        {"LastFocusWins",
         {"launchApp", "--specifier", "v", "--focus", "false", "--focus", "true"},
         "launch=true",
         "true",
         0,
         {create, R"(LaunchApp("v",true,""))"}},
        {"FocusFalseAndCmdLine",
         {"launchApp", "--cmdLine", "x", "--focus", "false", "--specifier", "v"},
         "",
         "false",
         0,
         {create, R"(LaunchApp("v",false,"x"))"}},
        {"FocusFalseInOtherCaseIsTrue",
         {"launchApp", "--specifier", "v", "--focus", "FALSE"},
         "",
         "false",
         0,
         {create, R"(LaunchApp("v",true,""))"}},
        {"FocusStartingWithFalseIsTrue",
         {"launchApp", "--specifier", "v", "--focus", "falsey"},
         "",
         "false",
         0,
         {create, R"(LaunchApp("v",true,""))"}},
        {"FocusStartOfFalseIsTrue",
         {"launchApp", "--specifier", "v", "--focus", "fals"},
         "",
         "false",
         0,
         {create, R"(LaunchApp("v",true,""))"}},
        {"FocusEmptyIsTrue",
         {"launchApp", "--specifier", "v", "--focus", ""},
         "",
         "false",
         0,
         {create, R"(LaunchApp("v",true,""))"}},
        {"LaterSpecifierWins",
         {"isAppRunning", "--specifier", "a", "--specifier", "b"},
         "",
         "false",
         0,
         {create, R"(IsAppRunning("b"))"}},
        {"Specifier63BytesWhole",
         {"isAppRunning", "--specifier", k63},
         "",
         "false",
         0,
         {create, "IsAppRunning(" + Quoted(k63) + ")"}},
        {"Specifier64BytesCut",
         {"isAppRunning", "--specifier", k63 + "b"},
         "",
         "false",
         0,
         {create, "IsAppRunning(" + Quoted(k63) + ")"}},
        {"Specifier100BytesCut",
         {"isAppRunning", "--specifier", Bytes(100)},
         "",
         "false",
         0,
         {create, "IsAppRunning(" + Quoted(k63) + ")"}},
        {"CmdLine100BytesCut",
         {"launchApp", "--specifier", "v", "--cmdLine", Bytes(100, 'c')},
         "",
         "false",
         0,
         {create, R"(LaunchApp("v",true,")" + Bytes(63, 'c') + "\")"}},
        {"CommandWordCutThenUnknown",
         {"getTargetSpecifiers" + Bytes(81)},
         "",
         kUsageMarker,
         0,
         {create}},
        {"MisspeltOption", {"getAppPath", "--Specifier", "v"}, "", kUsageMarker, 0, {}},
        {"OptionNameStart", {"getAppPath", "--specif", "v"}, "", kUsageMarker, 0, {}},
        {"OptionNameWithMore", {"getAppPath", "--specifierX", "v"}, "", kUsageMarker, 0, {}},
        {"FocusNameWithMore",
         {"launchApp", "--specifier", "v", "--focusX", "false"},
         "",
         kUsageMarker,
         0,
         {}},
        {"CmdLineNameStart",
         {"launchApp", "--specifier", "v", "--cmd", "x"},
         "",
         kUsageMarker,
         0,
         {}},
        {"SingleDashOption", {"getAppPath", "-specifier", "v"}, "", kUsageMarker, 0, {}},
        {"OptionJoinedToValue", {"getAppPath", "--specifier=v"}, "", kUsageMarker, 0, {}},
        {"StrayWord", {"getTargetSpecifiers", "extra"}, "", kUsageMarker, 0, {}},
        {"UnknownOptionAfterGoodOnes",
         {"getAppPath", "--specifier", "v", "--bogus"},
         "",
         kUsageMarker,
         0,
         {}},
        {"OptionAsCommandWord", {"--specifier", "velloran", "getAppPath"}, "", kUsageMarker, 0, {}},
        {"CommandInOtherCase", {"GetAppPath", "--specifier", "v"}, "", kUsageMarker, 0, {create}},
        {"OptionAloneAsCommandWord", {"--specifier"}, "", kUsageMarker, 0, {create}},
        {"GetAppPath",
         {"getAppPath", "--specifier", "velloran"},
         "path=/opt/velloran/bin/velloran",
         "/opt/velloran/bin/velloran",
         0,
         {create, R"(GetAppPathSize("velloran"))", R"(GetAppPath("velloran"))"}},
        {"PathWithPerCentSigns",
         {"getAppPath", "--specifier", "v"},
         "path=/opt/100%/%s%n%d%%",
         "/opt/100%/%s%n%d%%",
         0,
         {create, R"(GetAppPathSize("v"))", R"(GetAppPath("v"))"}},
        {"PathUnterminatedWithinItsSize",
         {"getAppPath", "--specifier", "v"},
         "path=abcdef\npathSize=3",
         "abc",
         0,
         {create, R"(GetAppPathSize("v"))", R"(GetAppPath("v"))"}},
        {"TwoSpecifiers",
         {"getTargetSpecifiers"},
         "specifier=alpha\nspecifier=beta",
         "alpha,beta,",
         0,
         {create, "GetTargetSpecifierCount()", "GetTargetSpecifierSize(0)", "GetTargetSpecifier(0)",
          "GetTargetSpecifierSize(1)", "GetTargetSpecifier(1)"}},
        {"NoSpecifiers", {"getTargetSpecifiers"}, "", "", 0, {create, "GetTargetSpecifierCount()"}},
        {"ListIgnoresSpecifier",
         {"getTargetSpecifiers", "--specifier", "x", "--focus", "false"},
         "specifier=%s",
         "%s,",
         0,
         {create, "GetTargetSpecifierCount()", "GetTargetSpecifierSize(0)",
          "GetTargetSpecifier(0)"}},
        {"IsAppRunningWithoutSpecifier", {"isAppRunning"}, "running=true", "", 1, {create}},
        {"LaunchAppWithEmptySpecifier",
         {"launchApp", "--specifier", "", "--cmdLine", "x"},
         "launch=true",
         "",
         1,
         {create}},
        {"GetAppPathWithoutSpecifier", {"getAppPath"}, "path=/x", "", 1, {create}},
    };
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

// Each case gets a ToolRun of its own, so its log holds the calls of that single run.
TEST_P(CommandLineTest, GivesTheExactBytesStatusAndCalls) {
    const Case& c = GetParam();
    ToolRun run(c.script);
    const ChildResult result = run.Run(c.words);
    // An exact comparison, so the per cent signs in the paths and specifiers of some cases must
    // come out as they went in, never taken as a printf format.
    EXPECT_EQ(result.out, c.out == kUsageMarker ? UsageText() : c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(run.Calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest puts this into the test's name, so case names must be
                             // unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The tool's own text, byte for byte; the fixture is what the table's usage cases expect.
TEST(UsageText, IsThe1339ByteTextWith63Filled) {
    ToolRun run;
    const ChildResult result = run.Run({});
    // Assertions that later lines rely on are fatal: without the text, the size and index checks
    // below would mean little.
    ASSERT_EQ(result.status, 0);
    const std::string& usage = result.out;
    // The size is pinned as well as the content, so an edit made to both the tool and the fixture
    // still fails until this number is changed.
    ASSERT_EQ(usage.size(), 1339U);
    EXPECT_EQ(usage, UsageText());
    const std::vector<std::string> lines = Lines(usage);
    // Guards the index below: lines[13] is the fourteenth line and must exist before it is read.
    ASSERT_EQ(lines.size(), 23U);
    EXPECT_EQ(lines[13], "    Each option accepts at most 63 characters.");
    EXPECT_EQ(usage.back(), '\n');
    // The text ends in one newline, with no blank line after the last one.
    EXPECT_NE(usage.substr(usage.size() - 2), "\n\n");
}

// The unknown word is in the list because it, too, must fail here: Create runs before the command
// word is judged, so without a controller the tool never gets to the usage text.
TEST(NoController, EveryCommandWordFailsWithOneLineOnStandardError) {
    for (const char* command :
         {"getAppPath", "launchApp", "isAppRunning", "getTargetSpecifiers", "unknownCommand"}) {
        SCOPED_TRACE(command);
        ToolRun run("create=null");
        const ChildResult result = run.Run({command, "--specifier", "v"});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
        // Needed before the next check, which empty output would pass: find gives npos, and size()
        // - 1 wraps round to the same value.
        ASSERT_FALSE(result.err.empty());
        // The first newline is the last byte, so there is exactly one line and it is complete.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);
        EXPECT_THAT(run.Calls(), ElementsAre(R"(Create("tq/3",""))"));
    }
}

TEST(UnwritableOutput, FailsInsteadOfReportingSuccess) {
    // 2000 entries print 32890 bytes, more than a 4096-byte buffer, so writes already fail in the
    // middle of the list. The short outputs of the other commands can stay buffered until the
    // final flush, where the failure has to be noticed too.
    std::string manySpecifiers;
    for (int i = 0; i < 2000; ++i) {
        manySpecifiers += "specifier=application-" + std::to_string(i) + "\n";
    }
    const std::vector<std::vector<std::string>> commandLines = {
        {"getTargetSpecifiers"},
        {"isAppRunning", "--specifier", "v"},
        {"getAppPath", "--specifier", "v"},
        {},
        {"unknownCommand"},
    };
    // On the closed pipe a write also raises SIGPIPE. A tool killed by it would be reported as 128
    // + 13 = 141, so the expected 1 means that it survived the signal and saw the failed write.
    for (const StdoutTarget target : {StdoutTarget::kDevFull, StdoutTarget::kClosedPipe}) {
        for (const auto& words : commandLines) {
            // The empty command line has no words[0] to name it by.
            SCOPED_TRACE(words.empty() ? "(no words)" : words[0]);
            // Each specifier line ends in a newline, so the path setting starts a line of its own.
            ToolRun run(manySpecifiers + "path=/x");
            ChildOptions options;
            options.stdoutTarget = target;
            const ChildResult result = run.Run(words, options);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST(UnwritableOutput, StopsTheListAtTheFirstFailedWrite) {
    std::string manySpecifiers;
    // A full listing would take 2 calls and then 2 for each specifier, 40002 in all. With a
    // 4096-byte buffer the first failure comes after some 260 entries, or about 530 calls, well
    // under the bound checked below.
    for (int i = 0; i < 20000; ++i) {
        manySpecifiers += "specifier=application-" + std::to_string(i) + "\n";
    }
    ToolRun run(manySpecifiers);
    ChildOptions options;
    options.stdoutTarget = StdoutTarget::kDevFull;
    EXPECT_EQ(run.Run({"getTargetSpecifiers"}, options).status, 1);
    // One buffer's worth is written before the first failure shows.
    EXPECT_LT(run.Calls().size(), 2000U);
}

// The first specifier is empty, so the first byte written is a comma.  Then
// glibc buffers /dev/full by its 4096-byte block, which the output fills exactly
// before the third comma; wine leaves a character device's output unbuffered,
// so there the first comma fails.  Either way a comma's write is the first to fail.
TEST(UnwritableOutput, FailsAndStopsAtAComma) {
    // Counted out: the comma after the empty entry, 4093 bytes, a comma and "b" make 1 + 4093 + 1
    // + 1 = 4096. The specifier "c" is there to show that nothing is asked for after the failure.
    ToolRun run("specifier=a\nspecifier=" + Bytes(4093) +
                "\nspecifier=b\nspecifier=c\nspecifierSize=0 0");
    ChildOptions options;
    options.stdoutTarget = StdoutTarget::kDevFull;
    const ChildResult result = run.Run({"getTargetSpecifiers"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    // Specifier 0 reports size 0, so its text is never fetched and only its size call appears.
    std::vector<std::string> calls = {R"(Create("tq/3",""))", "GetTargetSpecifierCount()",
                                      "GetTargetSpecifierSize(0)"};
#ifndef KORVEX_WINE
    // With the buffered output, the failure shows after specifier 2 has been fetched; there is no
    // call for specifier 3.
    calls.insert(calls.end(), {"GetTargetSpecifierSize(1)", "GetTargetSpecifier(1)",
                               "GetTargetSpecifierSize(2)", "GetTargetSpecifier(2)"});
#endif
    EXPECT_EQ(run.Calls(), calls);
}

TEST(BufferUnavailable, StopsWritingAndFails) {
#if defined(KORVEX_UNDER_ASAN) && !defined(KORVEX_WINE)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in a 1 GiB address space";
#endif
    ChildOptions options;
    // 1 GiB. The sizes of 4294967295 bytes below, one short of 4 GiB, cannot be allocated within
    // it, so the tool meets a failed allocation.
    options.addressSpaceLimit = 1UL << 30;

    // The huge size belongs to index 1, so the failure comes after one good entry and before
    // another.
    ToolRun list("specifier=alpha\nspecifier=beta\nspecifier=gamma\nspecifierSize=1 4294967295");
    ChildResult result = list.Run({"getTargetSpecifiers"}, options);
    // What was written before the failure still arrives; "beta" is not skipped in favour of
    // "gamma", the list simply ends.
    EXPECT_EQ(result.out, "alpha,");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    // The last call is the size query: without a buffer the text is not requested, and index 2 is
    // never reached.
    EXPECT_THAT(list.Calls(), ElementsAre(R"(Create("tq/3",""))", "GetTargetSpecifierCount()",
                                          "GetTargetSpecifierSize(0)", "GetTargetSpecifier(0)",
                                          "GetTargetSpecifierSize(1)"));

    // The same failure for a single path, where nothing has been printed yet.
    ToolRun path("path=/x\npathSize=4294967295");
    result = path.Run({"getAppPath", "--specifier", "v"}, options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(path.Calls(), ElementsAre(R"(Create("tq/3",""))", R"(GetAppPathSize("v"))"));
}

#ifndef KORVEX_WINE
// The tool loads the library in its own file's folder however it is started:
// by a relative path, by its bare name, or through a link in another folder
// (the folder of the link's end, as the loader's $ORIGIN would be), where
// another library lies beside the link.
TEST(LibraryBeside, IsTheOneInTheToolsFolderHoweverTheToolIsNamed) {
    const std::string doubleDir = KORVEX_DOUBLE_DIR;
    // Splits the folder for the relative start: /a/b gives the parent /a and the leaf b, and the
    // tool is then run as b/KorvexControlCmd from /a. This needs a path with no slash at its end.
    const std::string parent = doubleDir.substr(0, doubleDir.rfind('/'));
    const std::string leaf = doubleDir.substr(parent.size() + 1);
    TemporaryFolder elsewhere("/tmp/korvexcmd-link-");
    // The decoy: a tool that looked beside the link would load this library instead of the double.
    ASSERT_EQ(symlink(KORVEX_INDEPENDENT_DIR "/libKorvexControl.so.3",
                      (elsewhere.path() + "/libKorvexControl.so.3").c_str()),
              0);
    // The target has to be an absolute path, since a relative one would be resolved from the
    // link's own folder.
    ASSERT_EQ(symlink((doubleDir + "/KorvexControlCmd").c_str(),
                      (elsewhere.path() + "/KorvexControlCmd").c_str()),
              0);
    struct Start {
        const char* name;
        std::string program;
        std::string folder;  // the working folder; empty for this one
    };
    // The bare names carry no folder at all, so the tool cannot work out its place from argv[0]
    // alone.
    const Start starts[] = {
        {"AbsolutePath", doubleDir + "/KorvexControlCmd", ""},
        {"RelativePath", leaf + "/KorvexControlCmd", parent},
        {"DotPath", "./KorvexControlCmd", doubleDir},
        {"BareName", "KorvexControlCmd", doubleDir},
        {"Link", elsewhere.path() + "/KorvexControlCmd", ""},
        {"LinkByBareName", "KorvexControlCmd", elsewhere.path()},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        ToolRun run("running=true");
        ChildOptions options;
        options.workingDirectory = start.folder;
        const ChildResult result =
            run.RunProgram(start.program, {"isAppRunning", "--specifier", "v"}, options);
        EXPECT_EQ(result.out, "true");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // The double's log is the proof that the double, not the library beside the link,
        // answered.
        EXPECT_THAT(run.Calls(), ElementsAre(R"(Create("tq/3",""))", R"(IsAppRunning("v"))"));
    }
}

// Without a library beside it the tool fails, saying which file it lacks;
// the usage text needs none.
TEST(LibraryBeside, MissingLibraryFailsNamingIt) {
    TemporaryFolder alone("/tmp/korvexcmd-alone-");
    const std::string tool = alone.path() + "/KorvexControlCmd";
    // A copy, not a link: the tool follows a link to its end and would find the library there.
    WriteFile(tool, ReadFile(KORVEX_DOUBLE_DIR "/KorvexControlCmd"));
    // Makes the written copy executable, without which it could not be started.
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    ToolRun run;
    const ChildResult failed = run.RunProgram(tool, {"isAppRunning", "--specifier", "v"});
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.status, 1);
    // The whole path is looked for, so the message must name the folder searched as well as the
    // file.
    EXPECT_NE(failed.err.find(alone.path() + "/libKorvexControl.so.3"), std::string::npos)
        << failed.err;
    // The same copy succeeds without words, as the usage text is printed before the library is
    // needed.
    const ChildResult usage = run.RunProgram(tool, {});
    EXPECT_EQ(usage.out, UsageText());
    EXPECT_EQ(usage.status, 0);
}
#endif

TEST(IndependentLibrary, AnswersThroughTheSameInterface) {
    struct Expected {
        std::vector<std::string> words;
        std::string out;
    };
    // The two launches differ in --focus alone and expect different answers, so they show that the
    // flag reaches this library too. "x y" is passed as one word, and the "%s" in a specifier must
    // be printed unchanged.
    const Expected expected[] = {
        {{"getTargetSpecifiers"}, "one,two%s,"},
        {{"getAppPath", "--specifier", "one"}, "/independent/bin/one"},
        {{"isAppRunning", "--specifier", "one"}, "true"},
        {{"isAppRunning", "--specifier", "two"}, "false"},
        {{"launchApp", "--specifier", "one", "--focus", "false", "--cmdLine", "x y"}, "true"},
        {{"launchApp", "--specifier", "one", "--cmdLine", "x y"}, "false"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.words[0]);
        ToolRun run;
        // The script stays empty, as the answers come from the library in this folder; the calls
        // are therefore not compared.
        const ChildResult result = run.Run(e.words, {}, KORVEX_INDEPENDENT_DIR);
        EXPECT_EQ(result.out, e.out);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
