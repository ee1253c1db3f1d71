// env's command line: the program after its options and assignments.
#include "linux/EnvCommand.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using oxbel::korvex::linux_backend::EnvCommand;
using oxbel::korvex::linux_backend::EnvProgramPaths;
using oxbel::korvex::linux_backend::ParseEnvCommand;

// Each row holds a full command line and what the parser must make of it. A value may share its
// option's word or fill the next one: "-uPATH" and "-u PATH" both unset PATH, and "-vC d" ends a
// cluster with an option that takes "d". After "--" a leading dash no longer marks an option, so
// "-prog" is the program.
TEST(ParseEnvCommand, FindsTheProgramAfterOptionsAndAssignments) {
    const struct {
        std::vector<std::string> words;
        // Stays empty when the words run out before a program, as in "env A=1", when "-u" lacks
        // its value, and for "-S" and the unknown "-q".
        std::optional<std::string> program;  // none: env runs nothing known
        // No value means the command leaves the search path alone, which differs from "PATH=",
        // whose value is the empty string. The last assignment wins, so /a then /b gives "/b"; an
        // assignment also overrides "-i", while "-i" or an unset PATH alone gives "/bin:/usr/bin".
        std::optional<std::string> path = std::nullopt;
        // The last folder replaces earlier ones without being joined to them: "--chdir=/" then
        // "-Csub" gives "sub".
        std::optional<std::string> folder = std::nullopt;
    } cases[] = {
        {{"env", "prog", "a=b"}, "prog"},
        {{"env", "A=1", "B=x y", "prog", "C=2"}, "prog"},
        {{"/usr/bin/env", "WINEPREFIX=/p", "wine", "game.exe"}, "wine"},
        {{"env", "PATH=/opt/bin:/x", "prog"}, "prog", "/opt/bin:/x"},
        {{"env", "PATH=/a", "PATH=/b", "prog"}, "prog", "/b"},
        {{"env", "-i", "prog"}, "prog", "/bin:/usr/bin"},
        {{"env", "-", "prog"}, "prog", "/bin:/usr/bin"},
        {{"env", "--ignore-environment", "PATH=/c", "prog"}, "prog", "/c"},
        {{"env", "-u", "PATH", "prog"}, "prog", "/bin:/usr/bin"},
        {{"env", "-uPATH", "prog"}, "prog", "/bin:/usr/bin"},
        {{"env", "--unset=PATH", "prog"}, "prog", "/bin:/usr/bin"},
        {{"env", "-u", "HOME", "--unset", "LANG", "prog"}, "prog"},
        {{"env", "-iv", "-0", "PATH=/d", "prog"}, "prog", "/d"},
        {{"env", "-C", "/tmp", "--chdir=/", "prog"}, "prog", std::nullopt, "/"},
        {{"env", "--chdir=/", "-Csub", "prog"}, "prog", std::nullopt, "sub"},
        {{"env", "--chdir", "a b", "-v", "prog"}, "prog", std::nullopt, "a b"},
        {{"env", "-vC", "d", "prog"}, "prog", std::nullopt, "d"},
        // Only PATH itself is the search path.
        {{"env", "LD_LIBRARY_PATH=/lib", "XPATH=/x", "prog"}, "prog"},
        {{"env", "PATH=", "prog"}, "prog", ""},
        {{"env", "-a", "name", "prog"}, "prog"},
        {{"env", "-aname", "--argv0", "n", "--argv0=m", "prog"}, "prog"},
        {{"env", "--default-signal=PIPE", "--block-signal", "prog"}, "prog"},
        {{"env", "--", "-prog"}, "-prog"},
        {{"env", "A=1"}, std::nullopt},
        {{"env"}, std::nullopt},
        {{"env", "-u"}, std::nullopt},
        {{"env", "-S", "prog -x"}, std::nullopt},
        {{"env", "--split-string=prog -x"}, std::nullopt},
        {{"env", "-q", "prog"}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.words) {
            line += word + " ";
        }
        const auto command = ParseEnvCommand(c.words);
        // Presence is compared first, and a mismatch ends the test, so *c.program below is read
        // only when the row has a program.
        ASSERT_EQ(command.has_value(), c.program.has_value()) << line;
        if (command) {
            EXPECT_EQ(command->program, *c.program) << line;
            EXPECT_EQ(command->path, c.path) << line;
            EXPECT_EQ(command->folder, c.folder) << line;
        }
    }
}

// env changes to -C's folder, then execvp searches PATH, where an empty entry
// is the current folder; relative forms stay relative to an unknown folder.
TEST(EnvProgramPaths, FindsTheProgramAsEnvAndExecvpDo) {
    // These stand in for the search path when the command sets none. Their order is the reverse of
    // the "-i" row's "/bin", "/usr/bin", so the result shows which list was used.
    const std::vector<std::string> folders = {"/usr/bin", "/bin"};
    const struct {
        std::vector<std::string> words;
        std::string workingFolder;
        // Order counts, as it is the order of the search. With "-C /d" and "PATH=rel::/abs", the
        // entries "rel", empty and "/abs" give /d/rel/prog, /d/prog and /abs/prog. A program with
        // a slash in it skips the search and gives one path, whose "./" is kept.
        std::vector<std::string> paths;
    } cases[] = {
        {{"env", "prog"}, "/w", {"/usr/bin/prog", "/bin/prog"}},
        {{"env", "-C", "/d", "prog"}, "/w", {"/usr/bin/prog", "/bin/prog"}},
        {{"env", "/opt/prog"}, "/w", {"/opt/prog"}},
        {{"env", "-C", "/d", "./prog"}, "/w", {"/d/./prog"}},
        {{"env", "-C", "d/", "sub/prog"}, "/w", {"/w/d/sub/prog"}},
        {{"env", "-C", "/d", "./prog"}, "", {"/d/./prog"}},
        {{"env", "-C", "d", "./prog"}, "", {"d/./prog"}},
        {{"env", "./prog"}, "", {"./prog"}},
        {{"env", "PATH=", "prog"}, "/w", {"/w/prog"}},
        {{"env", "PATH=", "prog"}, "", {"prog"}},
        {{"env", "-C", "/d", "PATH=rel::/abs", "prog"},
         "/w",
         {"/d/rel/prog", "/d/prog", "/abs/prog"}},
        {{"env", "PATH=rel:", "prog"}, "/w/", {"/w/rel/prog", "/w/prog"}},
        {{"env", "-i", "prog"}, "/w", {"/bin/prog", "/usr/bin/prog"}},
    };
    for (const auto& c : cases) {
        const std::optional<EnvCommand> command = ParseEnvCommand(c.words);
        // Checked before *command is read below, since reading an empty optional is undefined.
        ASSERT_TRUE(command) << c.words.back();
        EXPECT_EQ(EnvProgramPaths(*command, c.workingFolder, folders), c.paths)
            << c.words[1] << " ... in " << c.workingFolder;
    }
}

}  // namespace
