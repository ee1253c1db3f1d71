// The language names from the locale variables and an alias file's text, by
// GLib's rules (g_get_language_names reads only the system's alias file: the
// oracle comparison is tests/linux/ProcessLanguagesTest).
#include "xdg/LanguageNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oxbel::korvex::xdg::LanguageNames;
using oxbel::korvex::xdg::LocaleVariables;
using testing::ElementsAre;

std::vector<std::string> Names(const char* language, const std::string& aliases = "") {
    LocaleVariables variables;
    variables.language = language;
    return LanguageNames(variables, aliases);
}

TEST(LanguageNames, TakesTheFirstVariableSetAndEveryVariant) {
    LocaleVariables variables;
    EXPECT_THAT(LanguageNames(variables, ""), ElementsAre("C", "C"));
    variables.lang = "fr_CA";
    variables.lcMessages = "";
    EXPECT_THAT(LanguageNames(variables, ""), ElementsAre("fr_CA", "fr", "C"));
    variables.lcAll = "pt.UTF-8@x";
    EXPECT_THAT(LanguageNames(variables, ""),
                ElementsAre("pt.UTF-8@x", "pt@x", "pt.UTF-8", "pt", "C"));
    // The modifier counts most, then the territory, then the codeset (as GLib
    // gives them, whatever its manual says); an empty name stays.
    EXPECT_THAT(Names("en_GB.UTF-8@euro:"),
                ElementsAre("en_GB.UTF-8@euro", "en_GB@euro", "en.UTF-8@euro", "en@euro",
                            "en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "", "C"));
    // Each part is looked for after the one before it: no codeset before "_".
    EXPECT_THAT(Names("a.b_c@d"), ElementsAre("a.b_c@d", "a.b@d", "a.b_c", "a.b", "C"));
}

TEST(LanguageNames, ReadsAliasesAsGlibDoes) {
    const std::string aliases =
        "# a comment\n"
        "  french\tfr_FR.ISO-8859-1  trailing words\n"
        "french de_DE\n"  // the first line of a name decides
        "ital:it_IT\n"
        "lone\n"
        "self self\n" +
        // GLib reads 255 bytes a line: the rest is a line of its own.
        std::string(254, 'p') + " s t\n";
    EXPECT_THAT(Names("french:ital:lone:self", aliases),
                ElementsAre("fr_FR.ISO-8859-1", "fr_FR", "fr.ISO-8859-1", "fr", "it_IT", "it",
                            "lone", "self", "C"));
    EXPECT_EQ(Names(std::string(254, 'p').c_str(), aliases).front(), std::string(254, 'p'));
    EXPECT_EQ(Names("s", aliases).front(), "t");
}

TEST(LanguageNames, FollowsAnAliasThirtyOneTimes) {
    std::string aliases;
    for (int i = 0; i < 40; ++i) {
        aliases += "a" + std::to_string(i) + " a" + std::to_string(i + 1) + "\n";
    }
    EXPECT_EQ(Names("a0", aliases).front(), "a31");
    EXPECT_EQ(Names("a9", aliases).front(), "a40");
}

}  // namespace
