// The splitting of a launch's command line into words.
#include "xdg/ShellWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oxbel::korvex::xdg::SplitShellWords;

// words is compared only when splits is true, so what a failed split leaves in its output is not
// tested.
struct SplitCase {
    const char* text;
    bool splits;
    std::vector<std::string> words;
};

TEST(SplitShellWords, SplitsAsAShellDoesWithoutExpanding) {
    const SplitCase cases[] = {
        {"", true, {}},
        {" \t\n ", true, {}},
        {"a  b\tc", true, {"a", "b", "c"}},
        {"'a b' \"c d\" e\\ f", true, {"a b", "c d", "e f"}},
        {"'' \"\"", true, {"", ""}},
        {"a'b'\"c\"d", true, {"abcd"}},
        {"#x a#b # c", true, {"#x", "a#b", "#", "c"}},
        {"$(touch x) '$(id)' ; | * > `id` $HOME",
         true,
         {"$(touch", "x)", "$(id)", ";", "|", "*", ">", "`id`", "$HOME"}},
        {"'a\\b' \"a\\b\" \"\\$\\`\\\"\\\\\"", true, {"a\\b", "a\\b", "$`\"\\"}},
        {"a\\\nb \"c\\\nd\"", true, {"ab", "cd"}},
        {"'unbalanced", false, {}},
        {"\"unbalanced", false, {}},
        {"trailing\\", false, {}},
        {"\"a\\\"", false, {}},
    };
    for (const SplitCase& c : cases) {
        // Must be new for each case, because the function appends.
        std::vector<std::string> words;
        EXPECT_EQ(SplitShellWords(c.text, words), c.splits) << c.text;
        if (c.splits) {
            EXPECT_EQ(words, c.words) << c.text;
        }
    }
}

TEST(SplitShellWords, AppendsToTheWordsGiven) {
    std::vector<std::string> words{"/bin/prog", "--x"};
    ASSERT_TRUE(SplitShellWords("a 'b c'", words));
    EXPECT_EQ(words, (std::vector<std::string>{"/bin/prog", "--x", "a", "b c"}));
}

TEST(SplitShellWords, ABackslashBeforeANulInDoubleQuotesIsKept) {
    std::vector<std::string> words;
    // The length is given because the text has a NUL inside; without it the string would end
    // there.
    ASSERT_TRUE(SplitShellWords(std::string("\"a\\\0b\"", 6), words));
    EXPECT_EQ(words, std::vector<std::string>{std::string("a\\\0b", 4)});
}

}  // namespace
