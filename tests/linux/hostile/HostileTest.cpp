// The real tool over the real Linux library, given hostile catalogs,
// specifiers and environments: every answer is plain (nothing, or "false"),
// with exit status 0 and nothing on standard error, well within a deadline.
// Then load: hundreds of launches and questions at once, every answer right,
// every launched program accounted for, stopped and reaped.
//
// This process is a subreaper: launched programs become its children.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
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

#if defined(__SANITIZE_ADDRESS__)
#define KORVEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEX_UNDER_ASAN 1
#endif
#endif

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::DesktopEntry;
using korvextest::FixtureTree;
using korvextest::PollUntil;
using korvextest::RecorderRecord;
using korvextest::RunChild;
using korvextest::WriteFile;
using korvextest::XdgEnvironment;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// How long one run of the tool may take, whatever it was given.
constexpr auto kDeadline = 20s;

// What one entry may be, as the library's README says.
constexpr std::size_t kMaxEntryFileBytes = 512 * 1024;
constexpr std::size_t kMaxExecBytes = 32 * 1024;

std::string Entry(const std::string& exec) {
    return DesktopEntry().Name("App").Exec(exec).Text();
}

// The tool run as a child of this process, killed at the deadline; the
// failure says which command line outlived it.
ChildResult RunTool(const std::vector<std::string>& words, ChildOptions options) {
    std::vector<std::string> argv = {KORVEX_TOOL};
    argv.insert(argv.end(), words.begin(), words.end());
    options.deadline = kDeadline;
    ChildResult result = RunChild(argv, options);
    EXPECT_FALSE(result.timedOut) << (words.empty() ? "(no words)" : words[0])
                                  << ": killed at the deadline, its output still open";
    return result;
}

// A fixture tree under a fresh temporary folder:
//   bin/prog, bin/korvex-rec   programs (the recorder records how it started)
//   data/applications/         the user's entries (XDG_DATA_HOME=data)
//   sys/applications/good.desktop, the only system data folder's one entry
//   rec/                       where launched recorders leave their records
class HostileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"data/applications", "rec", "cwd"}) {
            tree_.Folder(dir);
        }
        tree_.Program("bin/prog");
        tree_.Copy(KORVEX_RECORDER, "bin/korvex-rec");
        tree_.File("sys/applications/good.desktop", Entry("prog"));
    }

    void TearDown() override {
        EXPECT_TRUE(korvextest::StopAllChildren(kDeadline)) << "a program could not be reaped";
    }

  public:
    std::string Path(const std::string& relative) const { return tree_.Path(relative); }
    std::string App(const std::string& name) const { return Path("data/applications/" + name); }

  protected:
    XdgEnvironment BaseEnvironment() const {
        return XdgEnvironment()
            .Home(Path("home"))
            .DataHome(Path("data"))
            .DataDirs({Path("sys")})
            .Path({Path("bin")})
            .Set("KORVEX_RECORD_DIR", Path("rec"));
    }

    std::vector<std::string> Environment() const { return BaseEnvironment().Variables(); }

    // Runs the tool in cwd/ with exactly this environment; checks that it
    // ended in time with status 0 and nothing on standard error.  Without the
    // file-access override, file modes hold for the tool even as root.
    std::string Tool(const std::vector<std::string>& words,
                     const std::vector<std::string>& environment,
                     bool withoutFileAccessOverride = false) const {
        ChildOptions options;
        options.environment = environment;
        options.workingDirectory = Path("cwd");
        options.withoutFileAccessOverride = withoutFileAccessOverride;
        const ChildResult result = RunTool(words, options);
        EXPECT_EQ(result.status, 0) << words[0] << " " << result.err;
        EXPECT_EQ(result.err, "") << words[0];
        return result.out;
    }

    std::string Tool(const std::vector<std::string>& words) const {
        return Tool(words, Environment());
    }

    // The specifier names nothing to any command.
    void ExpectNothing(const std::string& specifier, const std::vector<std::string>& environment,
                       bool withoutFileAccessOverride = false) const {
        SCOPED_TRACE("specifier " + specifier);
        EXPECT_EQ(
            Tool({"getAppPath", "--specifier", specifier}, environment, withoutFileAccessOverride),
            "");
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", specifier}, environment,
                       withoutFileAccessOverride),
                  "false");
        EXPECT_EQ(
            Tool({"launchApp", "--specifier", specifier}, environment, withoutFileAccessOverride),
            "false");
        EXPECT_TRUE(Records().empty()) << "something was started";
        EXPECT_TRUE(NothingLeft());
    }

    // Reaps the programs that ended, such as one whose start failed after it
    // was detached; true when none still runs.
    static bool NothingLeft() { return korvextest::NoChildrenLeft(kDeadline); }

    std::vector<std::string> Records() const { return korvextest::RecordFiles(Path("rec")); }

    FixtureTree tree_{"/tmp/korvex-hostile-"};
};

// A file at path that is no regular file but has every execute bit: a FIFO, a
// socket or a device (/dev/null's numbers).
void MakeExecutableNonFile(const std::string& path, char kind) {
    if (kind == 'p') {
        ASSERT_EQ(mkfifo(path.c_str(), 0755), 0);
    } else if (kind == 's') {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    } else {
        ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0755, makedev(1, 3)), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// Files, folders and links named like entries that are none.
struct BadEntryCase {
    const char* name;
    std::function<void(const HostileTest&, const std::string& file)> make;
    bool withoutFileAccessOverride = false;
};

void PrintTo(const BadEntryCase& c, std::ostream* os) {
    *os << c.name;
}

class BadEntryTest : public HostileTest, public ::testing::WithParamInterface<BadEntryCase> {};

TEST_P(BadEntryTest, IsNotListedAndNamesNothing) {
    const BadEntryCase& c = GetParam();
    c.make(*this, App("bad.desktop"));
    EXPECT_EQ(Tool({"getTargetSpecifiers"}, Environment(), c.withoutFileAccessOverride), "good,");
    ExpectNothing("bad", Environment(), c.withoutFileAccessOverride);
}

std::vector<BadEntryCase> BadEntryCases() {
    const std::string junk(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0[Desktop Entry\xff\n\0Exec=\x01\x02\n",
        33);
    return {
        {"BinaryJunk", [junk](const HostileTest&, const std::string& f) { WriteFile(f, junk); }},
        {"Empty", [](const HostileTest&, const std::string& f) { WriteFile(f, ""); }},
        {"InvalidUtf8Type",
         [](const HostileTest&, const std::string& f) {
             WriteFile(f, "[Desktop Entry]\nType=Appli\xc3\x28\xff\nExec=prog\n");
         }},
        {"InvalidUtf8Group",
         [](const HostileTest&, const std::string& f) {
             WriteFile(f, "[Desktop \xff\xfe Entry]\nType=Application\nExec=prog\n");
         }},
        {"Folder", [](const HostileTest&, const std::string& f) { mkdir(f.c_str(), 0755); }},
        // Mode 000 stops the owner too, unless it may override file modes: the
        // tool runs without that, as root as well.
        {"Unreadable",
         [](const HostileTest&, const std::string& f) { WriteFile(f, Entry("prog"), 0); }, true},
        {"SymlinkLoop",
         [](const HostileTest& t, const std::string& f) {
             symlink(t.App("bad2.desktop").c_str(), f.c_str());
             symlink(f.c_str(), t.App("bad2.desktop").c_str());
         }},
        {"DanglingLink",
         [](const HostileTest& t, const std::string& f) {
             symlink(t.Path("nowhere.desktop").c_str(), f.c_str());
         }},
        {"Fifo", [](const HostileTest&, const std::string& f) { mkfifo(f.c_str(), 0644); }},
        {"LinkToDevZero",
         [](const HostileTest&, const std::string& f) { symlink("/dev/zero", f.c_str()); }},
        {"ProgramNameOfOneMiB",
         [](const HostileTest&, const std::string& f) {
             WriteFile(f, Entry(std::string(1 << 20, 'p')));
         }},
        // Past what one entry may be: 512 KiB of file, 32 KiB of Exec.
        {"PastTheFileBound",
         [](const HostileTest&, const std::string& f) {
             std::string text = Entry("prog") + "# ";
             text.resize(kMaxEntryFileBytes + 1, 'x');
             text.back() = '\n';
             WriteFile(f, text);
         }},
        {"ExecPastItsBound",
         [](const HostileTest&, const std::string& f) {
             WriteFile(f, Entry("prog " + std::string(kMaxExecBytes - 4, 'a')));
         }},
        // Only a regular file is a program, named by its path or found in PATH.
        {"ExecNamesAFifo",
         [](const HostileTest& t, const std::string& f) {
             MakeExecutableNonFile(t.Path("fifo"), 'p');
             WriteFile(f, Entry(t.Path("fifo")));
         }},
        {"ExecNamesASocket",
         [](const HostileTest& t, const std::string& f) {
             MakeExecutableNonFile(t.Path("sock"), 's');
             WriteFile(f, Entry(t.Path("sock")));
         }},
        {"ExecNamesADevice",
         [](const HostileTest& t, const std::string& f) {
             MakeExecutableNonFile(t.Path("dev"), 'c');
             WriteFile(f, Entry(t.Path("dev")));
         }},
        {"ExecFindsAFifoInPath",
         [](const HostileTest& t, const std::string& f) {
             MakeExecutableNonFile(t.Path("bin/fifoprog"), 'p');
             WriteFile(f, Entry("fifoprog"));
         }},
        {"TryExecFindsADeviceInPath",
         [](const HostileTest& t, const std::string& f) {
             MakeExecutableNonFile(t.Path("bin/devprog"), 'c');
             WriteFile(f, DesktopEntry().Name("App").Set("TryExec", "devprog").Exec("prog").Text());
         }},
        {"AbsoluteProgramOfOneMiB",
         [](const HostileTest&, const std::string& f) {
             std::string program;
             while (program.size() < (1 << 20)) {
                 program += "/dir";
             }
             WriteFile(f, Entry(program));
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Hostile, BadEntryTest, ::testing::ValuesIn(BadEntryCases()),
                         [](const ::testing::TestParamInfo<BadEntryCase>& info) {
                             return std::string(info.param.name);
                         });

// Entries that are valid, and as large as an entry may be: listed, with their
// path, and a launch that the kernel refuses (an argument over its limit)
// answers false.
TEST_F(HostileTest, EntriesAtTheBoundsAnswerPlainly) {
    const std::string prog = Path("bin/prog");
    std::string words = "prog";
    while (words.size() + 5 <= kMaxExecBytes) {
        words += " word";
    }
    WriteFile(App("longline.desktop"), Entry(words));
    // %c gives the name, of 256 KiB, as one argument.
    WriteFile(App("longarg.desktop"),
              DesktopEntry().Name(std::string(256 << 10, 'n')).Exec("prog %c").Text());
    std::string text = Entry("prog") + "# ";
    text.resize(kMaxEntryFileBytes, 'x');
    text.back() = '\n';
    WriteFile(App("huge.desktop"), text);
    EXPECT_EQ(Tool({"getTargetSpecifiers"}), "good,huge,longarg,longline,");
    for (const char* specifier : {"huge", "longarg", "longline"}) {
        SCOPED_TRACE(specifier);
        EXPECT_EQ(Tool({"getAppPath", "--specifier", specifier}), prog);
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", specifier}), "false");
    }
    EXPECT_EQ(Tool({"launchApp", "--specifier", "longarg"}), "false");
    EXPECT_TRUE(NothingLeft());
}

// A sparse file of 2 GiB under an address space of 1 GiB: the one entry is
// left out, never the list.
TEST_F(HostileTest, AnEntryLargerThanTheAddressSpaceIsLeftOutAlone) {
#ifdef KORVEX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in a 1 GiB address space";
#endif
    WriteFile(App("big.desktop"), Entry("prog"));
    ASSERT_EQ(truncate(App("big.desktop").c_str(), off_t{2} << 30), 0);
    ChildOptions options;
    options.environment = Environment();
    options.addressSpaceLimit = rlim_t{1} << 30;
    for (const char* words : {"getTargetSpecifiers", "getAppPath"}) {
        std::vector<std::string> command = {words};
        if (command[0] == "getAppPath") {
            command.insert(command.end(), {"--specifier", "good"});
        }
        const ChildResult result = RunTool(command, options);
        EXPECT_EQ(result.status, 0) << words;
        EXPECT_EQ(result.err, "") << words;
        EXPECT_EQ(result.out, command[0] == "getAppPath" ? Path("bin/prog") : "good,") << words;
    }
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "big"}), "");
}

// A folder that cannot be walked, for the tool as for any other user (the
// owner without the override of file modes): one that it can read but not
// search (mode 444: names, but no file opens) or search but not read (111).
// The list and the lookup both pass over it, to the system folder's entry of
// the same ID; neither shows its own IDs.
TEST_F(HostileTest, AFolderThatCannotBeWalkedIsPassedOverByTheListAndTheLookup) {
    tree_.Program("bin/other");
    tree_.File("sys/applications/vendor/tool.desktop", Entry("prog"));
    for (const char* walked : {"data/applications", "data/applications/vendor"}) {
        for (const mode_t mode : {0444, 0111}) {
            SCOPED_TRACE(std::string(walked) + " mode " + std::to_string(mode));
            WriteFile(App("good.desktop"), Entry("other"));
            WriteFile(App("mine.desktop"), Entry("other"));
            tree_.Folder("data/applications/vendor");
            WriteFile(App("vendor/tool.desktop"), Entry("other"));
            ASSERT_EQ(chmod(Path(walked).c_str(), mode), 0);
            const std::vector<std::string> environment = Environment();
            const bool whole = std::string(walked) == "data/applications";
            EXPECT_EQ(Tool({"getTargetSpecifiers"}, environment, true),
                      whole ? "good,vendor-tool," : "good,mine,vendor-tool,");
            EXPECT_EQ(Tool({"getAppPath", "--specifier", "vendor-tool"}, environment, true),
                      Path("bin/prog"));
            EXPECT_EQ(Tool({"getAppPath", "--specifier", "good"}, environment, true),
                      Path(whole ? "bin/prog" : "bin/other"));
            EXPECT_EQ(Tool({"getAppPath", "--specifier", "mine"}, environment, true),
                      whole ? "" : Path("bin/other"));
            ASSERT_EQ(chmod(Path(walked).c_str(), 0755), 0);
        }
    }
}

// 250,000 words of X-Snap-Exec (500 KB) under a 64 MiB address space: past
// its bound, the line names no command, and the answers are plain.
TEST_F(HostileTest, AHugeSnapExecIsNotSplit) {
#ifdef KORVEX_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in a 64 MiB address space";
#endif
    std::string words = "cmd";
    for (int i = 0; i < 250000; ++i) {
        words += " a";
    }
    WriteFile(App("snap.desktop"), DesktopEntry()
                                       .Name("App")
                                       .Exec("prog")
                                       .Set("X-SnapInstanceName", "snap")
                                       .Set("X-Snap-Exec", words)
                                       .Text());
    ChildOptions options;
    options.environment = Environment();
    options.addressSpaceLimit = rlim_t{64} << 20;
    for (const char* command : {"isAppRunning", "getAppPath"}) {
        const ChildResult result = RunTool({command, "--specifier", "snap"}, options);
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_EQ(result.err, "") << command;
        EXPECT_EQ(result.out, std::string(command) == "isAppRunning" ? "false" : Path("bin/prog"));
    }
}

// IDs that the comma-separated list cannot carry, or that a terminal would
// act on, or that the lookup refuses: neither listed nor found.
TEST_F(HostileTest, UnusableIdsAreNeitherListedNorFound) {
    const std::vector<std::string> unusable = {"x,y",  "\x1b]0;title\x07", "\x1b[2J",    "cr\r",
                                               "lf\n", "del\x7f",          "c1\xc2\x9b", "a..b"};
    WriteFile(App(".desktop"), Entry("prog"));
    for (const std::string& id : unusable) {
        WriteFile(App(id + ".desktop"), Entry("prog"));
    }
    WriteFile(App("x.desktop"), Entry("prog"));
    WriteFile(App("y.desktop"), Entry("prog"));
    WriteFile(App("caf\xc3\xa9.desktop"), Entry("prog"));
    EXPECT_EQ(Tool({"getTargetSpecifiers"}), "caf\xc3\xa9,good,x,y,");
    for (const std::string& id : unusable) {
        ExpectNothing(id, Environment());
    }
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "caf\xc3\xa9"}), Path("bin/prog"));
}

// Thousands of subfolders, nesting past PATH_MAX, and links to a folder itself
// and to its parent.
TEST_F(HostileTest, WideDeepAndLinkedTreesEnd) {
    std::vector<std::string> expected = {"good"};
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "w" + std::to_string(i);
        ASSERT_EQ(mkdir(App(name).c_str(), 0755), 0);
        WriteFile(App(name + "/e.desktop"), Entry("prog"));
        expected.push_back(name + "-e");
    }
    // Each level's name is 200 bytes: the entries past PATH_MAX cannot be
    // opened by path and are not reached.
    const std::string level(200, 'd');
    int fd = open(App("").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth < 40; ++depth) {
        ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
        const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        const int file = openat(fd, "n.desktop", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        const std::string text = Entry("prog");
        ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(file);
    }
    close(fd);
    ASSERT_EQ(symlink(".", App("self").c_str()), 0);
    ASSERT_EQ(symlink("..", App("w0/up").c_str()), 0);

    const std::string list = Tool({"getTargetSpecifiers"});
    for (const std::string& specifier : expected) {
        ASSERT_NE(("," + list).find("," + specifier + ","), std::string::npos) << specifier;
    }
    EXPECT_EQ(("," + list).find(",self-"), std::string::npos);
    EXPECT_EQ(("," + list).find(",w0-up-"), std::string::npos);
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "w2999-e"}), Path("bin/prog"));
}

// Each folder links twice to the next: the number of paths through the tree
// doubles with every level; each folder is read once, by the first path.
TEST_F(HostileTest, DoublingLinkedFoldersEnd) {
    constexpr int kLevels = 30;
    ASSERT_EQ(mkdir(Path("dag").c_str(), 0755), 0);
    std::string expected = "good,";
    std::string id = "top-";
    for (int level = 0; level <= kLevels; ++level) {
        const std::string folder = Path("dag/" + std::to_string(level));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        WriteFile(folder + "/x.desktop", Entry("prog"));
        if (level > 0) {
            const std::string previous = Path("dag/" + std::to_string(level - 1));
            ASSERT_EQ(symlink(folder.c_str(), (previous + "/a").c_str()), 0);
            ASSERT_EQ(symlink(folder.c_str(), (previous + "/b").c_str()), 0);
        }
    }
    for (int level = kLevels; level >= 0; --level) {
        std::string specifier = "top-";
        for (int i = 0; i < level; ++i) {
            specifier += "a-";
        }
        expected += specifier + "x,";
    }
    ASSERT_EQ(symlink(Path("dag/0").c_str(), App("top").c_str()), 0);
    EXPECT_EQ(Tool({"getTargetSpecifiers"}), expected);
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "top-a-a-a-x"}), Path("bin/prog"));
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "top-a-b-a-x"}), "");
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "top-b-x"}), "");
}

// Links to the kernel's file systems, which are not entered, and to "/",
// which is read within the walk's budget.
TEST_F(HostileTest, LinksToProcSysAndTheRootEnd) {
    tree_.File("zdir/e.desktop", Entry("prog"));
    ASSERT_EQ(symlink("/proc", App("p").c_str()), 0);
    ASSERT_EQ(symlink("/sys", App("s").c_str()), 0);
    ASSERT_EQ(symlink(Path("zdir").c_str(), App("z").c_str()), 0);
    EXPECT_EQ(Tool({"getTargetSpecifiers"}), "good,z-e,");
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "z-e"}), Path("bin/prog"));
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "p-self-status"}), "");

    // "/" holds zdir, or more names than the budget: either way z leads to
    // nothing, in the list and to the lookup.
    ASSERT_EQ(symlink("/", App("q").c_str()), 0);
    const std::string list = Tool({"getTargetSpecifiers"});
    EXPECT_EQ(list.rfind("good,", 0), 0u) << list.substr(0, 200);
    EXPECT_EQ(("," + list).find(",z-e,"), std::string::npos);
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "good"}), Path("bin/prog"));
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "z-e"}), "");
}

// The same data folder named 5,000 times, by the same path and by others,
// is read once: read each time, its 40,000 names would take minutes.
TEST_F(HostileTest, ADataFolderNamedThousandsOfTimesIsReadOnce) {
    for (int i = 0; i < 40000; ++i) {
        ASSERT_EQ(symlink("x", Path("sys/applications/n" + std::to_string(i)).c_str()), 0);
    }
    // XDG_DATA_DIRS must stay within the kernel's 128 KiB for one variable.
    FixtureTree shortNames("/tmp/k");
    shortNames.Symlink(Path("sys"), "s");
    const std::string sys = shortNames.Path("s");
    std::vector<std::string> dataDirs;
    for (int i = 0; i < 5000; ++i) {
        dataDirs.push_back(i % 4 == 0   ? sys
                           : i % 4 == 1 ? sys + "/"
                           : i % 4 == 2 ? sys + "/."
                                        : Path("sys"));
    }
    const std::vector<std::string> environment = BaseEnvironment().DataDirs(dataDirs).Variables();
    EXPECT_EQ(Tool({"getTargetSpecifiers"}, environment), "good,");
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "good"}, environment), Path("bin/prog"));
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "absent"}, environment), "");
}

TEST_F(HostileTest, HostileSpecifiersNameNothing) {
    // Folders that a specifier of dashes could walk into.
    std::string chain = App("a");
    for (int i = 0; i < 31; ++i) {
        ASSERT_EQ(mkdir(chain.c_str(), 0755), 0);
        ASSERT_EQ(symlink(".", (chain + "/a-a").c_str()), 0);
        chain += "/a";
    }
    WriteFile(App("plain.desktop"), Entry("prog"));
    std::string dashes(31, '-');
    std::string aDashes = "a";
    for (int i = 0; i < 31; ++i) {
        aDashes += "-a";
    }
    for (const std::string& specifier :
         {std::string("plain/"), std::string("/plain"), std::string("..plain"),
          std::string("a-..-plain"), std::string("%"), std::string("%s%n%d"),
          std::string("pl%61in"), std::string("\x01\x02\x1b[2J\x7f"), std::string("plain\t"),
          std::string("plain\n"), dashes, "-" + dashes, aDashes, aDashes + "-b",
          std::string(63, '-')}) {
        ExpectNothing(specifier, Environment());
    }
    EXPECT_EQ(Tool({"getAppPath", "--specifier", "plain"}), Path("bin/prog"));
}

// Processes that end while the tool reads /proc.
TEST_F(HostileTest, ProcessesEndingDuringTheScan) {
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            const pid_t pid = fork();
            if (pid == 0) {
                _exit(0);
            }
            if (pid > 0) {
                // The child does nothing but exit, so this wait needs no watchdog.
                waitpid(pid, nullptr, 0);
            }
        }
    });
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(Tool({"isAppRunning", "--specifier", "good"}), "false");
    }
    stop = true;
    churn.join();
}

// PATH, HOME and the XDG variables as anything: empty and relative entries are
// ignored and the current folder is never searched.
TEST_F(HostileTest, HostileEnvironmentsAnswerPlainly) {
    WriteFile(Path("cwd/prog"), "#!/bin/sh\n", 0755);
    ASSERT_EQ(mkdir(Path("cwd/bin").c_str(), 0755), 0);
    WriteFile(Path("cwd/bin/prog"), "#!/bin/sh\n", 0755);
    WriteFile(Path("cwd/cwdonly"), "#!/bin/sh\n", 0755);
    WriteFile(Path("sys/applications/dotslash.desktop"), Entry("./prog"));
    WriteFile(Path("sys/applications/relslash.desktop"), Entry("bin/prog"));
    WriteFile(Path("sys/applications/cwdonly.desktop"), Entry("cwdonly"));
    WriteFile(Path("afile"), "");
    const std::string colons(10000, ':');
    const std::string bin = Path("bin");

    std::vector<std::pair<std::string, std::vector<std::string>>> cases;
    const auto with = [&](const std::string& name, const std::string* value) {
        XdgEnvironment environment = BaseEnvironment();
        if (value != nullptr) {
            environment.Set(name, *value);
        } else {
            environment.Unset(name);
        }
        return environment.Variables();
    };
    const std::string file = Path("afile");
    const std::string values[] = {"", "rel", ".", file, colons, colons + "rel" + colons};
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
        cases.emplace_back(std::string(name) + " unset", with(name, nullptr));
        for (const std::string& value : values) {
            cases.emplace_back(std::string(name) + "=" + value.substr(0, 20), with(name, &value));
        }
    }
    for (const std::string& prefix :
         {std::string(""), std::string("rel:"), std::string(".:"), file + ":", colons}) {
        const std::string value = prefix + Path("sys") + ":" + colons;
        cases.emplace_back("XDG_DATA_DIRS=" + prefix.substr(0, 20), with("XDG_DATA_DIRS", &value));
    }
    for (const std::string& value : {bin + "::.", ":" + bin, ".:" + bin, "cwd:" + bin,
                                     "bin:" + bin + ":" + colons, colons + bin}) {
        cases.emplace_back("PATH=" + value.substr(0, 20), with("PATH", &value));
    }
    for (const auto& [name, environment] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Tool({"getTargetSpecifiers"}, environment), "good,");
        EXPECT_EQ(Tool({"getAppPath", "--specifier", "good"}, environment), Path("bin/prog"));
        for (const char* specifier : {"dotslash", "relslash", "cwdonly"}) {
            EXPECT_EQ(Tool({"getAppPath", "--specifier", specifier}, environment), "");
        }
    }
    // Without a PATH folder that holds it, no program is found at all.
    for (const std::string* value :
         {static_cast<const std::string*>(nullptr), &values[0], &values[1], &values[2], &colons}) {
        SCOPED_TRACE(value == nullptr ? "PATH unset" : "PATH=" + value->substr(0, 20));
        const std::vector<std::string> environment = with("PATH", value);
        EXPECT_EQ(Tool({"getTargetSpecifiers"}, environment), "");
        EXPECT_EQ(Tool({"getAppPath", "--specifier", "dotslash"}, environment), "");
        EXPECT_EQ(Tool({"launchApp", "--specifier", "cwdonly"}, environment), "false");
    }
}

// Runs the tool once per command line, all at once; the outputs in order.
// Hundreds of runs share the machine, so each may take far longer than one run
// alone; a launched program that kept the tool's output open still ends the
// wait at this deadline, not at the test's timeout.
constexpr auto kLoadDeadline = 120s;

std::vector<ChildResult> RunAll(const std::vector<std::vector<std::string>>& commands,
                                const std::vector<std::string>& environment) {
    std::vector<ChildResult> results(commands.size());
    std::vector<std::thread> threads;
    threads.reserve(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        threads.emplace_back([&, i] {
            std::vector<std::string> argv = {KORVEX_TOOL};
            argv.insert(argv.end(), commands[i].begin(), commands[i].end());
            ChildOptions options;
            options.environment = environment;
            options.deadline = kLoadDeadline;
            results[i] = RunChild(argv, options);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return results;
}

TEST_F(HostileTest, HundredsOfParallelLaunchesAndQuestions) {
    constexpr int kParallel = 200;
    constexpr int kRounds = 3;
    WriteFile(App("rec.desktop"), Entry(Path("bin/korvex-rec") + " %f --flag"));
    const std::vector<std::string> environment = Environment();
    const auto all = [&](const std::vector<std::string>& words) {
        return std::vector<std::vector<std::string>>(kParallel, words);
    };
    const auto expectAll = [&](const std::vector<ChildResult>& results, const std::string& out) {
        int right = 0;
        int killed = 0;
        for (const ChildResult& result : results) {
            right += result.out == out && result.status == 0 && result.err.empty() ? 1 : 0;
            killed += result.timedOut ? 1 : 0;
        }
        EXPECT_EQ(killed, 0) << "runs killed at the deadline, their output still open";
        EXPECT_EQ(right, kParallel) << "answers other than " << out;
    };

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::vector<std::string>> launches;
        for (int i = 0; i < kParallel; ++i) {
            launches.push_back({"launchApp", "--specifier", "rec", "--focus",
                                i % 2 == 0 ? "false" : "true", "--cmdLine",
                                "n" + std::to_string(i)});
        }
        expectAll(RunAll(launches, environment), "true");
        std::vector<std::string> records;
        EXPECT_TRUE(PollUntil(kDeadline, [&] { return (records = Records()).size() >= kParallel; }))
            << records.size() << " of " << kParallel << " programs started";
        EXPECT_EQ(records.size(), static_cast<std::size_t>(kParallel));

        // Each program got its own argument, and /dev/null as its only descriptors.
        std::vector<bool> seen(kParallel, false);
        std::vector<pid_t> pids;
        for (const std::string& file : records) {
            const std::optional<RecorderRecord> record = korvextest::ReadRecorderRecord(file);
            ASSERT_TRUE(record) << file;
            pids.push_back(record->pid);
            ASSERT_EQ(record->args.size(), 3U) << file;
            EXPECT_EQ(record->args[1], "--flag");
            const std::string& word = record->args[2];
            const int n = word.size() > 1 && word[0] == 'n' ? atoi(word.c_str() + 1) : -1;
            ASSERT_TRUE(n >= 0 && n < kParallel) << word;
            EXPECT_FALSE(seen[n]) << "launched twice: " << n;
            seen[n] = true;
            EXPECT_THAT(record->fds,
                        UnorderedElementsAre("0=/dev/null", "1=/dev/null", "2=/dev/null"));
        }

        expectAll(RunAll(all({"isAppRunning", "--specifier", "rec"}), environment), "true");
        for (const pid_t pid : pids) {
            kill(pid, SIGKILL);
        }
        for (const pid_t pid : pids) {
            pid_t reaped = 0;
            EXPECT_TRUE(PollUntil(kDeadline,
                                  [&] { return (reaped = waitpid(pid, nullptr, WNOHANG)) != 0; }))
                << "killed, yet not ended at the deadline: " << pid;
            EXPECT_EQ(reaped, pid) << "not this process's child: " << pid;
        }
        for (const std::string& file : records) {
            unlink(file.c_str());
        }
        expectAll(RunAll(all({"isAppRunning", "--specifier", "rec"}), environment), "false");
        EXPECT_TRUE(NothingLeft()) << "a program was left";
    }
}

}  // namespace
