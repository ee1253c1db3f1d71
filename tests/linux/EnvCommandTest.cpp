// env's command line: the program after its options and assignments.
#include "linux/EnvCommand.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using oxbel::korvex::linux_backend::ParseEnvCommand;

TEST(ParseEnvCommand, FindsTheProgramAfterOptionsAndAssignments) {
    // Words after the program are its own, so "a=b" behind prog is no assignment. "-u" takes the
    // next word as its value, and "--" ends the options, which makes "-prog" a program. A missing
    // value, a split string or the unknown "-q" gives no result at all.
    const struct {
        std::vector<std::string> words;
        std::optional<std::string> program;  // none: env runs nothing known
        // Unset means env leaves PATH alone, as when only HOME and LANG are removed. Clearing the
        // environment or unsetting PATH gives "/bin:/usr/bin" unless an assignment follows, and of
        // two assignments the last wins.
        std::optional<std::string> path = std::nullopt;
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
        {{"env", "-C", "/tmp", "--chdir=/", "prog"}, "prog"},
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
        // The joined words serve only to name the failing case in messages.
        std::string line;
        for (const std::string& word : c.words) {
            line += word + " ";
        }
        const auto command = ParseEnvCommand(c.words);
        // Fatal, because the checks below read *c.program, which has a value only if both sides
        // agree that there is one.
        ASSERT_EQ(command.has_value(), c.program.has_value()) << line;
        if (command) {
            EXPECT_EQ(command->program, *c.program) << line;
            EXPECT_EQ(command->path, c.path) << line;
        }
    }
}

}  // namespace
