// A launch's argv and environment, worked out without starting anything.
#include "linux/Launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using oxbel::korvex::xdg::DesktopEntry;
using namespace oxbel::korvex::linux_backend;
using testing::ElementsAre;

// The program and the first Exec word differ on purpose, so the expected argv shows that the
// program's path takes the place of "prog". "%c" becomes the name, and "%U" has no files to stand
// for.
DesktopEntry Entry() {
    DesktopEntry entry;
    entry.program = "/opt/app/prog";
    entry.execWords = {"prog", "--name=%c", "%U"};
    entry.name = "App";
    return entry;
}

// An empty string means not found. With this finder the results don't depend on which terminals
// the machine has.
std::string NoPrograms(const std::string&) {
    return {};
}

// Quotes group words, so 'b c' is one argument, but nothing else of a shell applies: "#d", "$(e)",
// ";" and "*" arrive as they were typed.
TEST(LaunchArgv, IsTheExpandedExecThenTheCommandLineWords) {
    const std::optional<std::vector<std::string>> argv =
        LaunchArgv(Entry(), "/apps/app.desktop", "a 'b c' #d $(e) ; *", NoPrograms);
    ASSERT_TRUE(argv);
    EXPECT_THAT(*argv,
                ElementsAre("/opt/app/prog", "--name=App", "a", "b c", "#d", "$(e)", ";", "*"));
    // An empty command line adds no argument, and "%U" leaves no empty one behind.
    EXPECT_THAT(*LaunchArgv(Entry(), "f", "", NoPrograms),
                ElementsAre("/opt/app/prog", "--name=App"));
}

// Three causes of failure: a quote left open, a backslash with nothing after it to escape, and an
// entry that names no program.
TEST(LaunchArgv, FailsWithoutAProgramOrOnAnUnbalancedQuote) {
    EXPECT_FALSE(LaunchArgv(Entry(), "f", "'open", NoPrograms));
    EXPECT_FALSE(LaunchArgv(Entry(), "f", "trailing\\", NoPrograms));
    EXPECT_FALSE(LaunchArgv(DesktopEntry(), "f", "", NoPrograms));
}

TEST(LaunchArgv, RunsATerminalEntryInTheFirstTerminalFound) {
    DesktopEntry entry = Entry();
    entry.terminal = true;
    std::vector<std::string> asked;
    // Knows two terminals, so the result shows which is preferred, and notes the names it is asked
    // for.
    const auto finder = [&](const std::string& program) {
        asked.push_back(program);
        return program == "xfce4-terminal" || program == "xterm" ? "/usr/bin/" + program
                                                                 : std::string();
    };
    EXPECT_THAT(*LaunchArgv(entry, "f", "x", finder),
                ElementsAre("/usr/bin/xfce4-terminal", "-x", "/opt/app/prog", "--name=App", "x"));
    // The search stops at the first hit, so "xterm" is not asked for although the finder has it.
    EXPECT_THAT(asked, ElementsAre("x-terminal-emulator", "gnome-terminal", "mate-terminal",
                                   "xfce4-terminal"));
    // Without a terminal the launch fails instead of running the program bare.
    EXPECT_FALSE(LaunchArgv(entry, "f", "", NoPrograms));
}

// The X11 identifier is never passed on; the Wayland token only to a launch
// that is to be focused.
TEST(LaunchEnvironment, PassesOnOnlyTheActivationTokenAndOnlyWhenAsked) {
    // Holds two old identifiers, both to be dropped, and two near misses to be kept: a longer name
    // that starts the same, and the bare name without "=".
    const std::vector<std::string> inherited{"HOME=/h",
                                             "DESKTOP_STARTUP_ID=old",
                                             "XDG_ACTIVATION_TOKEN=token",
                                             "DESKTOP_STARTUP_IDX=kept",
                                             "DESKTOP_STARTUP_ID",
                                             "PATH=/bin",
                                             "DESKTOP_STARTUP_ID=again"};
    EXPECT_THAT(
        LaunchEnvironment(inherited, "", false),
        ElementsAre("HOME=/h", "DESKTOP_STARTUP_IDX=kept", "DESKTOP_STARTUP_ID", "PATH=/bin"));
    // The new identifier goes at the end, not into the place of an old one.
    EXPECT_THAT(LaunchEnvironment(inherited, "new_TIME0", false),
                ElementsAre("HOME=/h", "DESKTOP_STARTUP_IDX=kept", "DESKTOP_STARTUP_ID",
                            "PATH=/bin", "DESKTOP_STARTUP_ID=new_TIME0"));
    // The token is handed on in the form GTK reads too, never for false.
    EXPECT_THAT(LaunchEnvironment(inherited, "", true),
                ElementsAre("HOME=/h", "XDG_ACTIVATION_TOKEN=token", "DESKTOP_STARTUP_IDX=kept",
                            "DESKTOP_STARTUP_ID", "PATH=/bin", "DESKTOP_STARTUP_ID=token"));
    // An empty token passes through but yields no DESKTOP_STARTUP_ID.
    EXPECT_THAT(LaunchEnvironment({"XDG_ACTIVATION_TOKEN="}, "", true),
                ElementsAre("XDG_ACTIVATION_TOKEN="));
}

TEST(StartupIdWithoutFocus, HasTimestampZero) {
    EXPECT_EQ(StartupIdWithoutFocus(1234, 5678), "KorvexControl-1234-5678_TIME0");
}

}  // namespace
