// The real KorvexControlCmd over the real control library, on trees of desktop entries that
// each test writes: its list and paths must be GIO's answers under the same environment,
// except where GLib would read the current directory or keeps quotes on the program word.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::DesktopEntry;
using korvextest::Lines;
using korvextest::RunChild;
using korvextest::XdgEnvironment;

// The tool cuts each argument to this many bytes.
constexpr std::size_t kMaxSpecifierBytes = 63;

using Tree = korvextest::FixtureTree;

// A valid application entry with the given extra lines.
std::string Entry(const std::string& lines) {
    // The extra lines arrive as one string joined by newlines. An empty string adds nothing, which
    // is how no-exec.desktop below comes to have no Exec key.
    return DesktopEntry().Name("Test").Lines(lines).Text();
}

// The last specifier gets its comma too, so {"a", "b"} becomes "a,b," and an empty list becomes
// the empty string. Comparing against this form pins the tool's separators as well as its names.
std::string CommaTerminated(const std::vector<std::string>& specifiers) {
    std::string list;
    for (const std::string& specifier : specifiers) {
        list += specifier + ",";
    }
    return list;
}

// A child that fails marks the test as failed but does not stop it, and the caller still receives
// whatever was printed. The failure message reads argv[1], so callers must pass a verb after the
// program name.
ChildResult Run(std::vector<std::string> argv, const ChildOptions& options) {
    ChildResult result = RunChild(argv, options);
    EXPECT_EQ(result.status, 0) << argv[0] << " " << argv[1] << "\n" << result.err;
    return result;
}

// Returns the raw output, unsplit, so that comparisons also catch stray text, a missing final
// comma or a different order.
std::string ToolList(const ChildOptions& options) {
    return Run({KORVEX_TOOL, "getTargetSpecifiers"}, options).out;
}

// A specifier that names nothing is expected to print nothing and still exit with status 0, since
// Run checks the status. The tests therefore compare with "" instead of looking for an error.
std::string ToolPath(const std::string& specifier, const ChildOptions& options) {
    return Run({KORVEX_TOOL, "getAppPath", "--specifier", specifier}, options).out;
}

// The reference program strips ".desktop" and sorts by bytes, so this list can be compared with
// the tool's output position by position.
std::vector<std::string> GioList(const ChildOptions& options) {
    return Lines(Run({KORVEX_GIO_REFERENCE, "list"}, options).out);
}

// verb "path": the program word looked up unquoted; "gio-path": as GIO looks it up.
std::string GioPath(const std::string& specifier, const ChildOptions& options,
                    const char* verb = "path") {
    // Puts back the suffix that the reference's list strips: sub-foo is looked up as the ID
    // sub-foo.desktop.
    return Run({KORVEX_GIO_REFERENCE, verb, specifier + ".desktop"}, options).out;
}

// The tool's list is GIO's, and each listed specifier's path is GIO's.
void ExpectSameAsGio(const ChildOptions& options) {
    // The paths to compare come from GIO's list, so an empty list would leave no path checked.
    // Callers also compare a list with literal names, which keeps this from passing on a tree that
    // yields nothing.
    const std::vector<std::string> gio = GioList(options);
    EXPECT_EQ(ToolList(options), CommaTerminated(gio));
    for (const std::string& specifier : gio) {
        // A longer specifier would reach the lookup cut short and could not match its own ID. One
        // of exactly 63 bytes is still compared.
        if (specifier.size() > kMaxSpecifierBytes) {
            continue;
        }
        EXPECT_EQ(ToolPath(specifier, options), GioPath(specifier, options))
            << "specifier " << specifier;
    }
}

// The child runs with exactly `environment`, in the tree's empty folder cwd/.
ChildOptions Options(const XdgEnvironment& environment, const Tree& tree) {
    // Some tests call this several times on one tree, or after writing files below cwd/, so
    // creating the folder has to accept one that already exists and leave its contents alone.
    tree.Folder("cwd");
    ChildOptions options;
    options.environment = environment.Variables();
    options.workingDirectory = tree.Path("cwd");
    return options;
}

// HOME, XDG_DATA_HOME, XDG_DATA_DIRS with two folders, PATH with two folders, all inside the
// tree.
XdgEnvironment FixtureEnvironment(const Tree& tree) {
    // Only the home folder is created here. The other paths are just names until a test writes
    // below them, so a small tree also runs with an XDG_DATA_HOME that does not exist.
    tree.Folder("home");
    return XdgEnvironment()
        .Home(tree.Path("home"))
        .DataHome(tree.Path("data-home"))
        .DataDirs({tree.Path("data1"), tree.Path("data2")})
        .Path({tree.Path("bin1"), tree.Path("bin2")});
}

ChildOptions FixtureOptions(const Tree& tree) {
    return Options(FixtureEnvironment(tree), tree);
}

// Programs come first, then the entries that refer to them. With PATH set to bin1 and then bin2,
// the position and kind of each file decide the lookup. A new entry here also needs its name in
// kRichTreeListed, or in kRichTreeUnlisted if it must not be listed.
void WriteRichTree(const Tree& t) {
    t.Program("bin1/prog");
    // The same name in both folders: the lookup must give bin1/dup, as bin1 comes first in PATH.
    t.Program("bin1/dup");
    t.Program("bin2/dup");
    t.Program("bin2/only2");
    // The first match in PATH order cannot be executed while the second can, so a search that
    // stops at the first name it finds would miss bin2/notexec.
    t.File("bin1/notexec", "#!/bin/sh\n");
    t.Program("bin2/notexec");
    // A folder normally carries execute permission, so a check for that alone would accept it. The
    // search has to pass over it and go on to the program in bin2.
    t.Folder("bin1/folder-then-program");
    t.Program("bin2/folder-then-program");
    t.Folder("bin1/onlyfolder");
    t.File("bin1/noexec", "#!/bin/sh\n");
    t.Program("elsewhere/tool");
    t.File("elsewhere/plain-file", "#!/bin/sh\n");
    // These names hold a blank, double quotes, a dollar sign and a backslash, which an Exec line
    // can express only with quoting. The quoted entries further down point at them.
    t.Program("abs dir/prog");
    t.Program("abs dir/say \"hi\"");
    t.Program("abs dir/cost$1");
    t.Program("abs dir/back\\slash");
    // Names are appended to this without a separator, as in abs + "bin1", so it has to end in a
    // slash.
    const std::string abs = t.Path("");

    // The user's folder comes first: it decides for an ID it shares with a lower folder,
    // even with a file that is invalid or hidden.
    const std::string h = "data-home/applications/";
    const std::string a = "data1/applications/";
    const std::string b = "data2/applications/";
    // The two files give different programs, so the path shows which one was used: bin2/only2 for
    // the user's file, bin1/prog for the one in data1.
    t.File(h + "twice.desktop", Entry("Exec=only2"));
    t.File(a + "twice.desktop", Entry("Exec=prog"));
    t.File(h + "hidden-masks.desktop", Entry("Exec=prog\nHidden=true"));
    t.File(a + "hidden-masks.desktop", Entry("Exec=prog"));
    t.File(h + "garbage-masks.desktop", "this is no key file\n");
    t.File(b + "garbage-masks.desktop", Entry("Exec=prog"));
    // The Exec program exists, but the failed TryExec makes this file invalid. It must still hide
    // the valid entry of the same ID in data2.
    t.File(h + "tryexec-masks.desktop", Entry("Exec=prog\nTryExec=nosuchprog"));
    t.File(b + "tryexec-masks.desktop", Entry("Exec=prog"));
    // A subfolder's slash becomes a dash in the ID, so vendor/app.desktop and vendor-app.desktop
    // are both vendor-app. The next pair, flat-top, has the flat name in the upper folder and the
    // subfolder in the lower one, so neither form is favoured over the folder order.
    t.File(h + "vendor/app.desktop", Entry("Exec=prog"));
    t.File(b + "vendor-app.desktop", Entry("Exec=only2"));
    t.File(h + "flat-top.desktop", Entry("Exec=only2"));
    t.File(b + "flat/top.desktop", Entry("Exec=prog"));
    t.File(b + "lower.desktop", Entry("Exec=only2"));

    t.File(a + "plain.desktop", Entry("Exec=prog"));
    // An entry and a folder share the name sub. Both must be read, giving sub, sub-foo and
    // sub-deeper-bar.
    t.File(a + "sub.desktop", Entry("Exec=prog"));
    t.File(a + "sub/foo.desktop", Entry("Exec=only2"));
    t.File(a + "sub/deeper/bar.desktop", Entry("Exec=prog"));
    // Hidden=true removes an entry, while NoDisplay, OnlyShowIn and NotShowIn leave it in the
    // list. Those three concern where an entry is shown, not whether it exists.
    t.File(a + "hidden.desktop", Entry("Exec=prog\nHidden=true"));
    t.File(a + "hidden-false.desktop", Entry("Exec=prog\nHidden=false"));
    t.File(a + "nodisplay.desktop", Entry("Exec=prog\nNoDisplay=true"));
    t.File(a + "onlyshowin.desktop", Entry("Exec=prog\nOnlyShowIn=NoSuchDesktop;"));
    t.File(a + "notshowin.desktop", Entry("Exec=prog\nNotShowIn=GNOME;KDE;XFCE;LXDE;X-Test;"));

    // In the first four of these Exec names a program that can be found, so it is TryExec alone
    // that drops the entry: a missing name, a folder found through PATH, a folder given as an
    // absolute path, and a file without execute permission.
    t.File(a + "tryexec-missing.desktop", Entry("Exec=prog\nTryExec=nosuchprog"));
    t.File(a + "tryexec-folder.desktop", Entry("Exec=prog\nTryExec=onlyfolder"));
    t.File(a + "tryexec-abs-folder.desktop", Entry("Exec=prog\nTryExec=" + abs + "bin1"));
    t.File(a + "tryexec-notexec.desktop", Entry("Exec=prog\nTryExec=noexec"));
    // TryExec and Exec name different programs, and the path must come from Exec: bin2/only2, not
    // bin1/prog.
    t.File(a + "tryexec-ok.desktop", Entry("Exec=only2\nTryExec=prog"));
    t.File(a + "tryexec-abs-ok.desktop", Entry("Exec=prog\nTryExec=" + abs + "elsewhere/tool"));
    // A passing TryExec does not make up for an Exec program that cannot be found, so this entry
    // is not listed.
    t.File(a + "tryexec-ok-exec-missing.desktop", Entry("Exec=nosuchprog\nTryExec=prog"));

    // Type must be exactly "Application". A different type, a lowercase spelling, a trailing blank
    // and a missing key each drop the entry, although Exec is good in all four.
    t.File(a + "type-link.desktop",
           "[Desktop Entry]\nType=Link\nName=L\nURL=file:///\nExec=prog\n");
    t.File(a + "type-lowercase.desktop", "[Desktop Entry]\nType=application\nName=L\nExec=prog\n");
    t.File(a + "type-blank.desktop", "[Desktop Entry]\nType=Application \nName=L\nExec=prog\n");
    t.File(a + "type-none.desktop", "[Desktop Entry]\nName=L\nExec=prog\n");
    t.File(a + "garbage.desktop", "this is no key file\n");
    t.File(a + "empty.desktop", "");
    // The [Desktop Entry] group is complete but comes second, and the entry is not listed: that
    // group has to be the first in the file.
    t.File(a + "other-group-first.desktop", "[Other]\nA=b\n" + Entry("Exec=prog"));
    // The suffix is matched exactly and with its case, so a backup name, an uppercase suffix and a
    // bare name are not entries.
    t.File(a + "suffix.desktop~", Entry("Exec=prog"));
    t.File(a + "upper.DESKTOP", Entry("Exec=prog"));
    t.File(a + "nosuffix", Entry("Exec=prog"));

    // An Exec that cannot be split into words drops the entry, whereas the next two, with no Exec
    // or an empty one, stay listed. Missing text and malformed text must not be treated alike.
    t.File(a + "unbalanced.desktop", Entry("Exec=\"prog --x"));
    t.File(a + "no-exec.desktop", Entry(""));
    t.File(a + "empty-exec.desktop", Entry("Exec="));
    t.File(a + "quoted.desktop", Entry("Exec=\"" + abs + "abs dir/prog\" %u"));
    // Two layers of escaping are undone in turn. The file holds \\"hi\\" within the quoted word,
    // reading the key's value turns that into \"hi\", and unquoting the word leaves "hi", the name
    // made above.
    t.File(a + "quoted-escapes.desktop",
           Entry("Exec=\"" + abs + "abs dir/say \\\\\"hi\\\\\"\" --name=%c"));
    t.File(a + "quoted-dollar.desktop", Entry("Exec=\"" + abs + "abs dir/cost\\\\$1\" %F"));
    // Eight backslashes in this literal are four in the file, two once the key's value is
    // unescaped and one once the word is unquoted, which matches abs dir/back\slash.
    t.File(a + "quoted-backslash.desktop",
           Entry("Exec=\"" + abs + "abs dir/back\\\\\\\\slash\" %U"));
    // Unquoting gives a bare name, which must then go through PATH like an unquoted one and end at
    // bin1/prog.
    t.File(a + "quoted-relative.desktop", Entry("Exec=\"prog\" %u"));
    t.File(a + "field-codes.desktop", Entry("Exec=prog --x=%k %% %i %c\nIcon=x"));
    t.File(a + "absolute.desktop", Entry("Exec=" + abs + "elsewhere/tool --flag"));
    // An absolute path skips the PATH search but not the checks: a missing file or one without
    // execute permission drops the entry, just as a bare name that matches nothing or only a
    // folder does.
    t.File(a + "absolute-missing.desktop", Entry("Exec=" + abs + "elsewhere/nosuchprog"));
    t.File(a + "absolute-notexec.desktop", Entry("Exec=" + abs + "elsewhere/plain-file"));
    t.File(a + "missing.desktop", Entry("Exec=nosuchprog %u"));
    t.File(a + "exec-folder.desktop", Entry("Exec=onlyfolder"));
    t.File(a + "path-order.desktop", Entry("Exec=dup"));
    t.File(a + "skips-notexec.desktop", Entry("Exec=notexec"));
    t.File(a + "skips-folder.desktop", Entry("Exec=folder-then-program"));

    // The store lies outside the data folders, so its files are reachable only through the links.
    // An entry takes its ID from the link's place, giving linked and linkedsub-inner, and a link
    // to nothing is left out.
    t.File("store/linked.desktop", Entry("Exec=only2"));
    t.File("store/sub/inner.desktop", Entry("Exec=prog"));
    t.Symlink("../../store/linked.desktop", a + "linked.desktop");
    t.Symlink("../../store/nothing.desktop", a + "dangling.desktop");
    t.Symlink("../../store/sub", a + "linkedsub");
    // A folder whose name ends in ".desktop" is taken for an entry, not walked.
    t.File(a + "folder.desktop/inner.desktop", Entry("Exec=prog"));
    // These names are not valid UTF-8. They must pass through as plain bytes, since converting or
    // rejecting them would change the ID or lose the entry.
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
    // The literal list is checked against GIO before the tool runs. If the installed GIO answers
    // differently, the test stops here and does not report the difference as a fault of the tool.
    ASSERT_EQ(GioList(options), kRichTreeListed);

    ExpectSameAsGio(options);
    // A path lookup does not go through the list, so it has to apply the same rules itself.
    // Without this loop, a lookup that opened the named file directly could still pass.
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
        // The reference program does its own unquoting for this verb, so it is held to a literal
        // path as well. Otherwise the tool and the reference could agree on a wrong answer.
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
        // Both lower files have Exec=prog, so this path proves that GIO went past the invalid top
        // file. The tool must answer with nothing, in line with the list, where neither ID
        // appears.
        EXPECT_EQ(GioPath(specifier, options), tree.Path("bin1/prog"));
        EXPECT_EQ(ToolPath(specifier, options), "");
    }
}

// A tree shaped like a machine's folders: HOME's default data folder, three system data
// folders (the last one's entries links into a store, as installed bundles are), vendor
// subfolders, IDs shadowed across folders, and the caches and lists that sit beside the
// entries.
void WriteMachineShapedTree(const Tree& t) {
    // vim exists in two PATH folders, so a bare Exec=vim tests their order. kate and uxterm are
    // deliberately not created, though entries below name them.
    for (const char* program : {"usr/bin/vim", "usr/bin/python3.11", "usr/bin/gnome-terminal",
                                "usr/bin/konsole", "usr/bin/bundle-run", "usr/bin/xdg-open",
                                "usr/local/bin/vim", "bin/sh", "home/.local/bin/mytool"}) {
        t.Program(program);
    }
    const std::string user = "home/.local/share/applications/";
    const std::string local = "usr/local/share/applications/";
    const std::string usr = "usr/share/applications/";
    const std::string bundles = "var/lib/bundles/exports/share/applications/";
    const std::string mimeCache =
        "[MIME Cache]\ntext/plain=vim.desktop;\ntext/x-python=python3.11.desktop;\n";

    t.File(usr + "vim.desktop",
           Entry("Exec=vim %F\nName[de]=Vim-Editor\nMimeType=text/plain;\nTerminal=true"));
    t.File(usr + "python3.11.desktop", Entry("Exec=python3.11\nNoDisplay=true"));
    t.File(usr + "org.gnome.Terminal.desktop",
           Entry("Exec=gnome-terminal --window\nActions=new-window;\n\n"
                 "[Desktop Action new-window]\nName=New Window\nExec=gnome-terminal --window"));
    t.File(usr + "kde4/konsole.desktop", Entry("Exec=konsole"));
    // With no kate program in the tree, TryExec fails and kde4-kate stays out of the list.
    t.File(usr + "kde4/kate.desktop", Entry("Exec=kate\nTryExec=kate"));
    t.File(usr + "screensavers/flurry.desktop", Entry("Exec=" + t.Path("usr/bin/xdg-open")));
    t.File(usr + "xdg-open-handler.desktop", Entry("Exec=xdg-open %u\nOnlyShowIn=GNOME;"));
    t.File(usr + "debian-uxterm.desktop", Entry("Exec=uxterm\nHidden=true"));
    // The caches and lists beside the entries do not end in ".desktop" and must not turn up as
    // IDs, even though they mention entry names.
    t.File(usr + "mimeinfo.cache", mimeCache);
    t.File(usr + "defaults.list", "[Default Applications]\ntext/plain=vim.desktop\n");
    t.Folder("usr/share/desktop-directories");
    t.File("usr/share/desktop-directories/Utility.directory",
           "[Desktop Entry]\nType=Directory\nName=Utilities\n");

    // Shadows vim.desktop of usr/share, and kde4/konsole.desktop by its vendor-prefixed ID.
    t.File(local + "vim.desktop", Entry("Exec=" + t.Path("usr/local/bin/vim") + " %F"));
    t.File(local + "kde4-konsole.desktop", Entry("Exec=vim"));
    t.File(local + "mimeinfo.cache", "[MIME Cache]\ntext/plain=vim.desktop;\n");

    t.File("var/lib/bundles/app/org.example.Viewer/export/org.example.Viewer.desktop",
           Entry("Exec=" + t.Path("usr/bin/bundle-run") + " org.example.Viewer @@u %U @@"));
    // The target is relative to the link's own folder: three levels up from
    // exports/share/applications is var/lib/bundles, and the bundle's real file lies below app/
    // there.
    t.Symlink("../../../app/org.example.Viewer/export/org.example.Viewer.desktop",
              bundles + "org.example.Viewer.desktop");
    t.File(bundles + "mimeinfo.cache", "[MIME Cache]\nimage/png=org.example.Viewer.desktop;\n");

    // The user hides one system entry, replaces another and adds entries of their own; a
    // program in ~/.local/bin is found only through an absolute Exec.
    t.File(user + "org.gnome.Terminal.desktop", Entry("Exec=gnome-terminal\nHidden=true"));
    // This replaces the system file as a whole, so the NoDisplay line of the lower file no longer
    // matters. Keys are not merged across folders.
    t.File(user + "python3.11.desktop", Entry("Exec=python3.11 -i"));
    t.File(user + "mytool.desktop", Entry("Exec=" + t.Path("home/.local/bin/mytool")));
    t.File(user + "mytool-unfound.desktop", Entry("Exec=mytool"));
    t.File(user + "wine/Programs/Game.desktop", Entry("Exec=" + t.Path("bin/sh") + " -c true"));
    t.File(user + "mimeapps.list", "[Default Applications]\ntext/plain=python3.11.desktop\n");
    t.File(user + "mimeinfo.cache", "[MIME Cache]\ntext/x-python=python3.11.desktop;\n");
}

// XDG_DATA_HOME is unset, so the user's folder is HOME's default one, as on most machines.
TEST(GioComparison, MachineShapedTree) {
    Tree tree;
    WriteMachineShapedTree(tree);
    const XdgEnvironment environment =
        XdgEnvironment()
            .Home(tree.Path("home"))
            .DataDirs({tree.Path("usr/local/share"), tree.Path("usr/share"),
                       tree.Path("var/lib/bundles/exports/share")})
            .Path({tree.Path("usr/local/bin"), tree.Path("usr/bin"), tree.Path("bin")});
    const ChildOptions options = Options(environment, tree);
    // Four IDs are absent for four reasons: org.gnome.Terminal is hidden by the user,
    // debian-uxterm is hidden in its own file, kde4-kate fails TryExec, and mytool-unfound names a
    // program outside PATH.
    ASSERT_EQ(GioList(options),
              (std::vector<std::string>{"kde4-konsole", "mytool", "org.example.Viewer",
                                        "python3.11", "screensavers-flurry", "vim",
                                        "wine-Programs-Game", "xdg-open-handler"}));
    ExpectSameAsGio(options);
    // Both paths are the same but are reached differently: vim through an absolute Exec,
    // kde4-konsole through a PATH search in which usr/local/bin comes before usr/bin.
    EXPECT_EQ(ToolPath("vim", options), tree.Path("usr/local/bin/vim"));
    EXPECT_EQ(ToolPath("kde4-konsole", options), tree.Path("usr/local/bin/vim"));
}

// As FixtureEnvironment, with data1 the only system data folder and bin1 the only PATH folder.
XdgEnvironment SmallTreeEnvironment(const Tree& tree) {
    // The later calls have to replace the two-folder values, not add to them. HOME and
    // XDG_DATA_HOME stay as FixtureEnvironment set them.
    return FixtureEnvironment(tree).DataDirs({tree.Path("data1")}).Path({tree.Path("bin1")});
}

ChildOptions SmallTreeOptions(const Tree& tree) {
    return Options(SmallTreeEnvironment(tree), tree);
}

TEST(Specifiers, WithASlashOrDotDotNameNothing) {
    Tree tree;
    tree.Program("bin1/prog");
    tree.File("data1/applications/plain.desktop", Entry("Exec=prog"));
    tree.File("data1/applications/sub/foo.desktop", Entry("Exec=prog"));
    tree.File("data1/outside.desktop", Entry("Exec=prog"));
    const ChildOptions options = SmallTreeOptions(tree);
    // Shows first that the entry can be reached by its proper ID, so the empty answers below come
    // from the specifiers and not from a broken tree.
    ASSERT_EQ(ToolPath("sub-foo", options), tree.Path("bin1/prog"));

    // The dashed forms matter because a lookup may turn dashes back into slashes: sub-..-plain
    // would then open plain.desktop, and ..-outside would leave the applications folder for
    // data1/outside.desktop, a valid entry.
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

// The built-in defaults are read where they are: the machine's own system
// folders, with fixtures laid over them for the child alone.
TEST(DataDirectories, EmptyVariablesCountAsUnset) {
    if (!korvextest::PrivateMountsAvailable()) {
        GTEST_SKIP() << "needs root or user namespaces, to lay fixtures over /usr/local/share "
                        "and /usr/share/applications";
    }
    Tree tree;
    tree.Program("bin1/prog");
    tree.File("home/.local/share/applications/homeapp.desktop", Entry("Exec=prog"));
    tree.File("local-share/applications/sysapp.desktop", Entry("Exec=prog"));
    tree.Folder("empty");
    const auto withDefaultFolders = [&](const XdgEnvironment& environment) {
        ChildOptions options = Options(environment, tree);
        options.mountedOver = {{tree.Path("local-share"), "/usr/local/share"}};
        // A mount needs an existing target. Where the folder is missing there are no machine
        // entries to cover; where it exists, the empty folder hides them, so the lists can be
        // compared exactly.
        if (access("/usr/share/applications", F_OK) == 0) {
            options.mountedOver.emplace_back(tree.Path("empty"), "/usr/share/applications");
        }
        return options;
    };
    const XdgEnvironment unsetEnvironment =
        SmallTreeEnvironment(tree).Unset("XDG_DATA_HOME").Unset("XDG_DATA_DIRS");
    const ChildOptions unset = withDefaultFolders(unsetEnvironment);
    const ChildOptions empty =
        withDefaultFolders(XdgEnvironment(unsetEnvironment).DataHome("").Set("XDG_DATA_DIRS", ""));
    // Spells out the values that unset variables stand for. If this case fails as well, the
    // trouble is in the tree or the mounts, not in how defaults are chosen.
    const ChildOptions defaults =
        withDefaultFolders(XdgEnvironment(unsetEnvironment)
                               .DataHome(tree.Path("home/.local/share"))
                               .DataDirs({"/usr/local/share", "/usr/share"}));

    EXPECT_EQ(ToolList(defaults), "homeapp,sysapp,");
    EXPECT_EQ(ToolList(unset), "homeapp,sysapp,");
    EXPECT_EQ(ToolList(empty), "homeapp,sysapp,");
    EXPECT_EQ(ToolPath("homeapp", empty), tree.Path("bin1/prog"));
    ExpectSameAsGio(empty);
}

// Each of these would make GLib read an applications folder under the current directory.
TEST(DataDirectories, EmptyAndRelativeFoldersAreSkipped) {
    Tree tree;
    tree.Program("bin1/prog");
    tree.File("data1/applications/plain.desktop", Entry("Exec=prog"));
    // Four decoys, one for each way into the current directory: an empty or "." data folder, the
    // relative "rel", an empty HOME and a relative HOME. Each holds a valid entry, so a wrongly
    // read folder shows up by name.
    tree.File("cwd/applications/cwdapp.desktop", Entry("Exec=prog"));
    tree.File("cwd/rel/applications/relapp.desktop", Entry("Exec=prog"));
    tree.File("cwd/.local/share/applications/emptyhome.desktop", Entry("Exec=prog"));
    tree.File("cwd/relhome/.local/share/applications/relhome.desktop", Entry("Exec=prog"));
    const XdgEnvironment base = SmallTreeEnvironment(tree);
    const std::string data1 = tree.Path("data1");
    const XdgEnvironment cases[] = {
        XdgEnvironment(base).DataDirs({"", "rel", "", data1, ""}),
        XdgEnvironment(base).DataDirs({".", data1, "rel/"}),
        XdgEnvironment(base).DataHome("rel"),
        XdgEnvironment(base).DataHome("."),
        XdgEnvironment(base).Unset("XDG_DATA_HOME").Home(""),
        XdgEnvironment(base).Unset("XDG_DATA_HOME").Home("relhome"),
        XdgEnvironment(base).Unset("XDG_DATA_HOME").Unset("HOME"),
    };
    for (const XdgEnvironment& caseEnvironment : cases) {
        const ChildOptions options = Options(caseEnvironment, tree);
        std::string environment;
        for (const std::string& variable : options.environment) {
            environment += " " + variable;
        }
        SCOPED_TRACE(environment);
        // Compared with a literal, not with GIO, because GIO would read the decoys. In the first
        // case the list "", rel, "", data1, "" must shrink to data1 alone, which leaves plain.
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
    // Exec=prog is found in bin1 in most cases here, so this entry would be listed if TryExec
    // alone were allowed to match cwd/cwdprog.
    tree.File(a + "tryexec-cwd.desktop", Entry("Exec=prog\nTryExec=cwdprog"));
    const XdgEnvironment base = SmallTreeEnvironment(tree);
    const std::string bin1 = tree.Path("bin1");
    // An empty PATH element traditionally means the current directory, so it is tried at the
    // start, middle and end, beside "." and the relative "bin". With PATH set but empty, no bare
    // name can be found and just the absolute entry remains.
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
        const ChildOptions options = Options(XdgEnvironment(base).Set("PATH", c.path), tree);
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
        // stat follows links, so an sh that links to another shell counts. The folder order must
        // match the tool's own, because sh may exist in several of them and the first one is the
        // expected answer.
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
    // With PATH unset, bin1 is no longer searched, so prog disappears from the list although its
    // program exists. The standard folders must not be extended by the current directory either,
    // which cwdprog checks.
    const ChildOptions options = Options(SmallTreeEnvironment(tree).Unset("PATH"), tree);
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
    // Opening a FIFO for reading normally waits until something opens it for writing, so its file
    // type has to be known before any blocking open. One lies at the top and one in a subfolder,
    // and both are also looked up by ID.
    tree.Fifo("data1/applications/fifo.desktop");
    tree.Fifo("data1/applications/sub/fifo.desktop");
    const ChildOptions options = SmallTreeOptions(tree);
    EXPECT_EQ(ToolList(options), "plain,");
    EXPECT_EQ(ToolPath("fifo", options), "");
    EXPECT_EQ(ToolPath("sub-fifo", options), "");
}

// A link reaches a folder that some path read before, or that is being walked above it:
// it ends there, as each folder is read once per list.  A real subfolder is read even
// when a link reached it first.  GIO never finishes on such a tree.
TEST(Walk, LinksToAFolderReadBeforeEndThere) {
    Tree tree;
    tree.Program("bin1/prog");
    const std::string a = "data1/applications/";
    tree.File(a + "plain.desktop", Entry("Exec=prog"));
    tree.File(a + "a/x.desktop", Entry("Exec=prog"));
    tree.File(a + "b/y.desktop", Entry("Exec=prog"));
    // self leads back to the folder being walked. up leads to data1, which was not read before,
    // but the applications folder inside it was, so the walk ends there.
    tree.Symlink(".", a + "self");
    tree.Symlink("..", a + "up");
    tree.Symlink("../b", a + "a/loop");
    tree.Symlink("../a", a + "b/back");
    const ChildOptions options = SmallTreeOptions(tree);
    // Reading a first reaches b through loop and gives a-loop-y; back then meets a, already being
    // read, and stops. The real b is read afterwards and gives b-y. This result depends on a being
    // walked before b: the other way round, b-back-x would appear and a-loop-y would not.
    EXPECT_EQ(ToolList(options), "a-loop-y,a-x,b-y,plain,");
    EXPECT_EQ(ToolPath("a-loop-y", options), tree.Path("bin1/prog"));
    EXPECT_EQ(ToolPath("b-y", options), tree.Path("bin1/prog"));
    // These IDs match real files if links are simply followed by name. The lookup must refuse them
    // so that it answers for exactly what the list contains.
    for (const char* specifier : {"self-plain", "self-self-plain", "up-applications-plain",
                                  "a-loop-back-x", "b-back-x", "b-back-loop-y"}) {
        EXPECT_EQ(ToolPath(specifier, options), "") << "specifier " << specifier;
    }
}

}  // namespace
