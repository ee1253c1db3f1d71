// The real KorvexControlCmd over the real control library, on trees of desktop entries that
// each test writes: its list and paths must be GIO's answers under the same environment,
// except where GLib would read the current directory or keeps quotes on the program word.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::Lines;
using korvextest::RunChild;
using korvextest::TemporaryFolder;
using korvextest::WriteFile;

// The tool cuts each argument to this many bytes.
constexpr std::size_t kMaxSpecifierBytes = 63;

// A fresh folder under /tmp, removed with everything in it.
class Tree {
  public:
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    void Folder(const std::string& relative) const {
        const std::string path = Path(relative);
        for (std::size_t slash = root_.size() + 1; slash != std::string::npos;) {
            slash = path.find('/', slash + 1);
            const std::string prefix = path.substr(0, slash);
            if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
                throw std::runtime_error("mkdir failed: " + prefix);
            }
        }
    }

    void File(const std::string& relative, const std::string& text, mode_t mode = 0644) const {
        MakeParent(relative);
        WriteFile(Path(relative), text, mode);
    }

    void Program(const std::string& relative) const { File(relative, "#!/bin/sh\n", 0755); }

    void Symlink(const std::string& target, const std::string& relative) const {
        MakeParent(relative);
        if (symlink(target.c_str(), Path(relative).c_str()) != 0) {
            throw std::runtime_error("symlink failed: " + relative);
        }
    }

    void Fifo(const std::string& relative) const {
        MakeParent(relative);
        if (mkfifo(Path(relative).c_str(), 0644) != 0) {
            throw std::runtime_error("mkfifo failed: " + relative);
        }
    }

  private:
    void MakeParent(const std::string& relative) const {
        const std::size_t slash = relative.rfind('/');
        if (slash != std::string::npos) {
            Folder(relative.substr(0, slash));
        }
    }

    TemporaryFolder folder_{"/tmp/korvex-catalog-"};
    std::string root_ = folder_.path();
};

// A valid application entry with the given extra lines.
std::string Entry(const std::string& lines) {
    return "[Desktop Entry]\nType=Application\nName=Test\n" + lines + "\n";
}

std::string CommaTerminated(const std::vector<std::string>& specifiers) {
    std::string list;
    for (const std::string& specifier : specifiers) {
        list += specifier + ",";
    }
    return list;
}

ChildResult Run(std::vector<std::string> argv, const ChildOptions& options) {
    ChildResult result = RunChild(argv, options);
    EXPECT_EQ(result.status, 0) << argv[0] << " " << argv[1] << "\n" << result.err;
    return result;
}

std::string ToolList(const ChildOptions& options) {
    return Run({KORVEX_TOOL, "getTargetSpecifiers"}, options).out;
}

std::string ToolPath(const std::string& specifier, const ChildOptions& options) {
    return Run({KORVEX_TOOL, "getAppPath", "--specifier", specifier}, options).out;
}

std::vector<std::string> GioList(const ChildOptions& options) {
    return Lines(Run({KORVEX_GIO_REFERENCE, "list"}, options).out);
}

// verb "path": the program word looked up unquoted; "gio-path": as GIO looks it up.
std::string GioPath(const std::string& specifier, const ChildOptions& options,
                    const char* verb = "path") {
    return Run({KORVEX_GIO_REFERENCE, verb, specifier + ".desktop"}, options).out;
}

// The tool's list is GIO's, and each listed specifier's path is GIO's.
void ExpectSameAsGio(const ChildOptions& options) {
    const std::vector<std::string> gio = GioList(options);
    EXPECT_EQ(ToolList(options), CommaTerminated(gio));
    for (const std::string& specifier : gio) {
        if (specifier.size() > kMaxSpecifierBytes) {
            continue;
        }
        EXPECT_EQ(ToolPath(specifier, options), GioPath(specifier, options))
            << "specifier " << specifier;
    }
}

// HOME, XDG_DATA_HOME, XDG_DATA_DIRS with two folders, PATH with two folders, all inside the
// tree; the child starts in an empty folder of it.
ChildOptions FixtureOptions(const Tree& tree) {
    tree.Folder("home");
    tree.Folder("cwd");
    ChildOptions options;
    options.environment = {
        "HOME=" + tree.Path("home"),
        "XDG_DATA_HOME=" + tree.Path("data-home"),
        "XDG_DATA_DIRS=" + tree.Path("data1") + ":" + tree.Path("data2"),
        "PATH=" + tree.Path("bin1") + ":" + tree.Path("bin2"),
        "LANG=C.UTF-8",
    };
    options.workingDirectory = tree.Path("cwd");
    return options;
}

void WriteRichTree(const Tree& t) {
    t.Program("bin1/prog");
    t.Program("bin1/dup");
    t.Program("bin2/dup");
    t.Program("bin2/only2");
    t.File("bin1/notexec", "#!/bin/sh\n");
    t.Program("bin2/notexec");
    t.Folder("bin1/folder-then-program");
    t.Program("bin2/folder-then-program");
    t.Folder("bin1/onlyfolder");
    t.File("bin1/noexec", "#!/bin/sh\n");
    t.Program("elsewhere/tool");
    t.File("elsewhere/plain-file", "#!/bin/sh\n");
    t.Program("abs dir/prog");
    t.Program("abs dir/say \"hi\"");
    t.Program("abs dir/cost$1");
    t.Program("abs dir/back\\slash");
    const std::string abs = t.Path("");

    // The user's folder comes first: it decides for an ID it shares with a lower folder,
    // even with a file that is invalid or hidden.
    const std::string h = "data-home/applications/";
    const std::string a = "data1/applications/";
    const std::string b = "data2/applications/";
    t.File(h + "twice.desktop", Entry("Exec=only2"));
    t.File(a + "twice.desktop", Entry("Exec=prog"));
    t.File(h + "hidden-masks.desktop", Entry("Exec=prog\nHidden=true"));
    t.File(a + "hidden-masks.desktop", Entry("Exec=prog"));
    t.File(h + "garbage-masks.desktop", "this is no key file\n");
    t.File(b + "garbage-masks.desktop", Entry("Exec=prog"));
    t.File(h + "tryexec-masks.desktop", Entry("Exec=prog\nTryExec=nosuchprog"));
    t.File(b + "tryexec-masks.desktop", Entry("Exec=prog"));
    t.File(h + "vendor/app.desktop", Entry("Exec=prog"));
    t.File(b + "vendor-app.desktop", Entry("Exec=only2"));
    t.File(h + "flat-top.desktop", Entry("Exec=only2"));
    t.File(b + "flat/top.desktop", Entry("Exec=prog"));
    t.File(b + "lower.desktop", Entry("Exec=only2"));

    t.File(a + "plain.desktop", Entry("Exec=prog"));
    t.File(a + "sub.desktop", Entry("Exec=prog"));
    t.File(a + "sub/foo.desktop", Entry("Exec=only2"));
    t.File(a + "sub/deeper/bar.desktop", Entry("Exec=prog"));
    t.File(a + "hidden.desktop", Entry("Exec=prog\nHidden=true"));
    t.File(a + "hidden-false.desktop", Entry("Exec=prog\nHidden=false"));
    t.File(a + "nodisplay.desktop", Entry("Exec=prog\nNoDisplay=true"));
    t.File(a + "onlyshowin.desktop", Entry("Exec=prog\nOnlyShowIn=NoSuchDesktop;"));
    t.File(a + "notshowin.desktop", Entry("Exec=prog\nNotShowIn=GNOME;KDE;XFCE;LXDE;X-Test;"));

    t.File(a + "tryexec-missing.desktop", Entry("Exec=prog\nTryExec=nosuchprog"));
    t.File(a + "tryexec-folder.desktop", Entry("Exec=prog\nTryExec=onlyfolder"));
    t.File(a + "tryexec-abs-folder.desktop", Entry("Exec=prog\nTryExec=" + abs + "bin1"));
    t.File(a + "tryexec-notexec.desktop", Entry("Exec=prog\nTryExec=noexec"));
    t.File(a + "tryexec-ok.desktop", Entry("Exec=only2\nTryExec=prog"));
    t.File(a + "tryexec-abs-ok.desktop", Entry("Exec=prog\nTryExec=" + abs + "elsewhere/tool"));
    t.File(a + "tryexec-ok-exec-missing.desktop", Entry("Exec=nosuchprog\nTryExec=prog"));

    t.File(a + "type-link.desktop",
           "[Desktop Entry]\nType=Link\nName=L\nURL=file:///\nExec=prog\n");
    t.File(a + "type-lowercase.desktop", "[Desktop Entry]\nType=application\nName=L\nExec=prog\n");
    t.File(a + "type-blank.desktop", "[Desktop Entry]\nType=Application \nName=L\nExec=prog\n");
    t.File(a + "type-none.desktop", "[Desktop Entry]\nName=L\nExec=prog\n");
    t.File(a + "garbage.desktop", "this is no key file\n");
    t.File(a + "empty.desktop", "");
    t.File(a + "other-group-first.desktop", "[Other]\nA=b\n" + Entry("Exec=prog"));
    t.File(a + "suffix.desktop~", Entry("Exec=prog"));
    t.File(a + "upper.DESKTOP", Entry("Exec=prog"));
    t.File(a + "nosuffix", Entry("Exec=prog"));

    t.File(a + "unbalanced.desktop", Entry("Exec=\"prog --x"));
    t.File(a + "no-exec.desktop", Entry(""));
    t.File(a + "empty-exec.desktop", Entry("Exec="));
    t.File(a + "quoted.desktop", Entry("Exec=\"" + abs + "abs dir/prog\" %u"));
    t.File(a + "quoted-escapes.desktop",
           Entry("Exec=\"" + abs + "abs dir/say \\\\\"hi\\\\\"\" --name=%c"));
    t.File(a + "quoted-dollar.desktop", Entry("Exec=\"" + abs + "abs dir/cost\\\\$1\" %F"));
    t.File(a + "quoted-backslash.desktop",
           Entry("Exec=\"" + abs + "abs dir/back\\\\\\\\slash\" %U"));
    t.File(a + "quoted-relative.desktop", Entry("Exec=\"prog\" %u"));
    t.File(a + "field-codes.desktop", Entry("Exec=prog --x=%k %% %i %c\nIcon=x"));
    t.File(a + "absolute.desktop", Entry("Exec=" + abs + "elsewhere/tool --flag"));
    t.File(a + "absolute-missing.desktop", Entry("Exec=" + abs + "elsewhere/nosuchprog"));
    t.File(a + "absolute-notexec.desktop", Entry("Exec=" + abs + "elsewhere/plain-file"));
    t.File(a + "missing.desktop", Entry("Exec=nosuchprog %u"));
    t.File(a + "exec-folder.desktop", Entry("Exec=onlyfolder"));
    t.File(a + "path-order.desktop", Entry("Exec=dup"));
    t.File(a + "skips-notexec.desktop", Entry("Exec=notexec"));
    t.File(a + "skips-folder.desktop", Entry("Exec=folder-then-program"));

    t.File("store/linked.desktop", Entry("Exec=only2"));
    t.File("store/sub/inner.desktop", Entry("Exec=prog"));
    t.Symlink("../../store/linked.desktop", a + "linked.desktop");
    t.Symlink("../../store/nothing.desktop", a + "dangling.desktop");
    t.Symlink("../../store/sub", a + "linkedsub");
    // A folder whose name ends in ".desktop" is taken for an entry, not walked.
    t.File(a + "folder.desktop/inner.desktop", Entry("Exec=prog"));
    t.File(a + "caf\xe9.desktop", Entry("Exec=prog"));
    t.File(a + "dir\xff\xfe/x.desktop", Entry("Exec=only2"));
}

// What GIO lists for the rich tree; checked first, so that each entry shows its rule.
const std::vector<std::string> kRichTreeListed = {
    "absolute",       "caf\xe9",        "dir\xff\xfe-x",
    "empty-exec",     "field-codes",    "flat-top",
    "hidden-false",   "linked",         "linkedsub-inner",
    "lower",          "no-exec",        "nodisplay",
    "notshowin",      "onlyshowin",     "path-order",
    "plain",          "quoted",         "quoted-backslash",
    "quoted-dollar",  "quoted-escapes", "quoted-relative",
    "skips-folder",   "skips-notexec",  "sub",
    "sub-deeper-bar", "sub-foo",        "tryexec-abs-ok",
    "tryexec-ok",     "twice",          "vendor-app",
};

// Files that exist, under these names, and are not listed: each names nothing.
const std::vector<std::string> kRichTreeUnlisted = {
    "absolute-missing",
    "absolute-notexec",
    "dangling",
    "empty",
    "exec-folder",
    "garbage",
    "garbage-masks",
    "folder",
    "folder.desktop-inner",
    "hidden",
    "hidden-masks",
    "missing",
    "nosuffix",
    "other-group-first",
    "tryexec-abs-folder",
    "tryexec-folder",
    "tryexec-masks",
    "tryexec-missing",
    "tryexec-notexec",
    "tryexec-ok-exec-missing",
    "type-blank",
    "type-link",
    "type-lowercase",
    "type-none",
    "unbalanced",
    "upper",
};

TEST(GioComparison, ListAndPathsOnARichTree) {
    Tree tree;
    WriteRichTree(tree);
    const ChildOptions options = FixtureOptions(tree);
    ASSERT_EQ(GioList(options), kRichTreeListed);

    ExpectSameAsGio(options);
    for (const std::string& specifier : kRichTreeUnlisted) {
        EXPECT_EQ(ToolPath(specifier, options), "") << "specifier " << specifier;
    }
}

TEST(GioComparison, QuotedProgramWordIsLookedUpUnquoted) {
    Tree tree;
    WriteRichTree(tree);
    const ChildOptions options = FixtureOptions(tree);
    const struct {
        const char* specifier;
        std::string path;
    } cases[] = {
        {"quoted", tree.Path("abs dir/prog")},
        {"quoted-escapes", tree.Path("abs dir/say \"hi\"")},
        {"quoted-dollar", tree.Path("abs dir/cost$1")},
        {"quoted-backslash", tree.Path("abs dir/back\\slash")},
        {"quoted-relative", tree.Path("bin1/prog")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specifier);
        // GIO keeps the quotes and finds nothing.
        EXPECT_EQ(GioPath(c.specifier, options, "gio-path"), "");
        EXPECT_EQ(GioPath(c.specifier, options), c.path);
        EXPECT_EQ(ToolPath(c.specifier, options), c.path);
    }
}

// The first file of an ID decides: a hidden or invalid top file hides a valid lower one,
// though GIO's own lookup of the ID falls through to the lower file.
TEST(GioComparison, MaskedIdNamesNothingThoughGioFindsTheLowerFile) {
    Tree tree;
    WriteRichTree(tree);
    const ChildOptions options = FixtureOptions(tree);
    for (const char* specifier : {"garbage-masks", "tryexec-masks"}) {
        SCOPED_TRACE(specifier);
        EXPECT_EQ(GioPath(specifier, options), tree.Path("bin1/prog"));
        EXPECT_EQ(ToolPath(specifier, options), "");
    }
}

// The machine's own folders, HOME and PATH, whatever applications they hold or lack.
TEST(GioComparison, MachineDirectories) {
    Tree tree;
    ChildOptions options;
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"}) {
        if (const char* value = getenv(name)) {
            options.environment.push_back(std::string(name) + "=" + value);
        }
    }
    // Without an absolute HOME the library reads no user folder, while GLib would fall back
    // to the password database: an empty folder stands for that.
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        options.environment.push_back(std::string("HOME=") + home);
    } else {
        tree.Folder("home");
        options.environment.push_back("HOME=" + tree.Path("home"));
    }
    options.environment.push_back("LANG=C.UTF-8");
    tree.Folder("cwd");
    options.workingDirectory = tree.Path("cwd");
    ExpectSameAsGio(options);
}

// Replaces or adds NAME=VALUE; a value of nullptr removes NAME.
ChildOptions With(ChildOptions options, const std::string& name, const char* value) {
    std::vector<std::string>& environment = options.environment;
    for (auto it = environment.begin(); it != environment.end();) {
        it = it->compare(0, name.size() + 1, name + "=") == 0 ? environment.erase(it) : it + 1;
    }
    if (value != nullptr) {
        environment.push_back(name + "=" + value);
    }
    return options;
}

// As FixtureOptions, with data1 the only system data folder and bin1 the only PATH folder.
ChildOptions SmallTreeOptions(const Tree& tree) {
    return With(With(FixtureOptions(tree), "XDG_DATA_DIRS", tree.Path("data1").c_str()), "PATH",
                tree.Path("bin1").c_str());
}

TEST(Specifiers, WithASlashOrDotDotNameNothing) {
    Tree tree;
    tree.Program("bin1/prog");
    tree.File("data1/applications/plain.desktop", Entry("Exec=prog"));
    tree.File("data1/applications/sub/foo.desktop", Entry("Exec=prog"));
    tree.File("data1/outside.desktop", Entry("Exec=prog"));
    const ChildOptions options = SmallTreeOptions(tree);
    ASSERT_EQ(ToolPath("sub-foo", options), tree.Path("bin1/prog"));

    for (const std::string& specifier : {
             std::string("sub/foo"),
             std::string("sub/../plain"),
             std::string("sub-..-plain"),
             std::string("..-outside"),
             std::string("../outside"),
             std::string("../applications/plain"),
             std::string("./plain"),
             tree.Path("data1/applications/plain"),
         }) {
        EXPECT_EQ(ToolPath(specifier, options), "") << "specifier " << specifier;
    }
}

TEST(DataDirectories, EmptyVariablesCountAsUnset) {
    Tree tree;
    tree.Program("bin1/prog");
    tree.File("home/.local/share/applications/homeapp.desktop", Entry("Exec=prog"));
    const ChildOptions unset =
        With(With(SmallTreeOptions(tree), "XDG_DATA_HOME", nullptr), "XDG_DATA_DIRS", nullptr);
    const ChildOptions empty = With(With(unset, "XDG_DATA_HOME", ""), "XDG_DATA_DIRS", "");
    const ChildOptions defaults =
        With(With(unset, "XDG_DATA_HOME", tree.Path("home/.local/share").c_str()), "XDG_DATA_DIRS",
             "/usr/local/share:/usr/share");

    const std::string list = ToolList(defaults);
    EXPECT_NE(("," + list).find(",homeapp,"), std::string::npos) << list;
    EXPECT_EQ(ToolList(unset), list);
    EXPECT_EQ(ToolList(empty), list);
    EXPECT_EQ(ToolPath("homeapp", empty), tree.Path("bin1/prog"));
    ExpectSameAsGio(empty);
}

// Each of these would make GLib read an applications folder under the current directory.
TEST(DataDirectories, EmptyAndRelativeFoldersAreSkipped) {
    Tree tree;
    tree.Program("bin1/prog");
    tree.File("data1/applications/plain.desktop", Entry("Exec=prog"));
    tree.File("cwd/applications/cwdapp.desktop", Entry("Exec=prog"));
    tree.File("cwd/rel/applications/relapp.desktop", Entry("Exec=prog"));
    tree.File("cwd/.local/share/applications/emptyhome.desktop", Entry("Exec=prog"));
    tree.File("cwd/relhome/.local/share/applications/relhome.desktop", Entry("Exec=prog"));
    const ChildOptions base = SmallTreeOptions(tree);
    const std::string data1 = tree.Path("data1");
    const ChildOptions cases[] = {
        With(base, "XDG_DATA_DIRS", (":rel::" + data1 + ":").c_str()),
        With(base, "XDG_DATA_DIRS", ("." + std::string(":") + data1 + ":rel/").c_str()),
        With(base, "XDG_DATA_HOME", "rel"),
        With(base, "XDG_DATA_HOME", "."),
        With(With(base, "XDG_DATA_HOME", nullptr), "HOME", ""),
        With(With(base, "XDG_DATA_HOME", nullptr), "HOME", "relhome"),
        With(With(base, "XDG_DATA_HOME", nullptr), "HOME", nullptr),
    };
    for (const ChildOptions& options : cases) {
        std::string environment;
        for (const std::string& variable : options.environment) {
            environment += " " + variable;
        }
        SCOPED_TRACE(environment);
        EXPECT_EQ(ToolList(options), "plain,");
        for (const char* specifier : {"cwdapp", "relapp", "emptyhome", "relhome"}) {
            EXPECT_EQ(ToolPath(specifier, options), "") << "specifier " << specifier;
        }
    }
}

TEST(ProgramLookup, NeverSearchesTheCurrentDirectory) {
    Tree tree;
    tree.Program("bin1/prog");
    tree.Program("cwd/cwdprog");
    tree.Program("cwd/bin/relprog");
    const std::string a = "data1/applications/";
    tree.File(a + "absolute.desktop", Entry("Exec=" + tree.Path("bin1/prog")));
    tree.File(a + "inpath.desktop", Entry("Exec=prog"));
    tree.File(a + "cwd.desktop", Entry("Exec=cwdprog"));
    tree.File(a + "relative-folder.desktop", Entry("Exec=relprog"));
    tree.File(a + "dot-slash.desktop", Entry("Exec=./cwdprog"));
    tree.File(a + "relative-slash.desktop", Entry("Exec=bin/relprog"));
    tree.File(a + "tryexec-cwd.desktop", Entry("Exec=prog\nTryExec=cwdprog"));
    const ChildOptions base = SmallTreeOptions(tree);
    const std::string bin1 = tree.Path("bin1");
    const struct {
        std::string path;
        const char* list;
    } cases[] = {
        {bin1 + "::.", "absolute,inpath,"},  {":" + bin1, "absolute,inpath,"},
        {bin1 + ":", "absolute,inpath,"},    {".:" + bin1, "absolute,inpath,"},
        {"bin:" + bin1, "absolute,inpath,"}, {"", "absolute,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("PATH=" + c.path);
        const ChildOptions options = With(base, "PATH", c.path.c_str());
        EXPECT_EQ(ToolList(options), c.list);
        for (const char* specifier :
             {"cwd", "relative-folder", "dot-slash", "relative-slash", "tryexec-cwd"}) {
            EXPECT_EQ(ToolPath(specifier, options), "") << "specifier " << specifier;
        }
    }
}

TEST(ProgramLookup, UnsetPathSearchesTheStandardFolders) {
    std::string sh;
    for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        const std::string candidate = std::string(folder) + "/sh";
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            sh = candidate;
            break;
        }
    }
    ASSERT_NE(sh, "") << "no sh in /usr/local/bin, /usr/bin or /bin";

    Tree tree;
    tree.Program("bin1/prog");
    tree.Program("cwd/cwdprog");
    tree.File("data1/applications/sh.desktop", Entry("Exec=sh -c true"));
    tree.File("data1/applications/prog.desktop", Entry("Exec=prog"));
    tree.File("data1/applications/cwd.desktop", Entry("Exec=cwdprog"));
    const ChildOptions options = With(SmallTreeOptions(tree), "PATH", nullptr);
    EXPECT_EQ(ToolList(options), "sh,");
    EXPECT_EQ(ToolPath("sh", options), sh);
    EXPECT_EQ(ToolPath("prog", options), "");
    EXPECT_EQ(ToolPath("cwd", options), "");
}

// GIO blocks forever on such a FIFO; the test's timeout catches a library that does too.
TEST(Walk, FifoNamedLikeAnEntryIsSkippedWithoutBlocking) {
    Tree tree;
    tree.Program("bin1/prog");
    tree.File("data1/applications/plain.desktop", Entry("Exec=prog"));
    tree.Fifo("data1/applications/fifo.desktop");
    tree.Fifo("data1/applications/sub/fifo.desktop");
    const ChildOptions options = SmallTreeOptions(tree);
    EXPECT_EQ(ToolList(options), "plain,");
    EXPECT_EQ(ToolPath("fifo", options), "");
    EXPECT_EQ(ToolPath("sub-fifo", options), "");
}

// A subfolder link to a folder that is being walked, above it, ends there; GIO never
// finishes on such a tree.
TEST(Walk, LinksBackToAFolderBeingWalkedEndThere) {
    Tree tree;
    tree.Program("bin1/prog");
    const std::string a = "data1/applications/";
    tree.File(a + "plain.desktop", Entry("Exec=prog"));
    tree.File(a + "a/x.desktop", Entry("Exec=prog"));
    tree.File(a + "b/y.desktop", Entry("Exec=prog"));
    tree.Symlink(".", a + "self");
    tree.Symlink("..", a + "up");
    tree.Symlink("../b", a + "a/loop");
    tree.Symlink("../a", a + "b/back");
    const ChildOptions options = SmallTreeOptions(tree);
    EXPECT_EQ(ToolList(options), "a-loop-y,a-x,b-back-x,b-y,plain,");
    EXPECT_EQ(ToolPath("a-loop-y", options), tree.Path("bin1/prog"));
    for (const char* specifier : {"self-plain", "self-self-plain", "up-applications-plain",
                                  "a-loop-back-x", "b-back-loop-y"}) {
        EXPECT_EQ(ToolPath(specifier, options), "") << "specifier " << specifier;
    }
}

}  // namespace
