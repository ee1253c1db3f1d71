// The desktop-entry rules, one fixture file per rule (fixtures/), with a
// program finder of the test's own: which entries the list offers, with which
// program and Exec words; the launch keys; and the expansion of field codes.
#include "xdg/DesktopEntry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using oxbel::korvex::xdg::DesktopEntry;
using oxbel::korvex::xdg::EntryKeys;
using oxbel::korvex::xdg::ExpandExec;
using oxbel::korvex::xdg::ParseDesktopEntry;
using testing::ElementsAre;

// Reads the bytes as they are, so line ends and odd bytes reach the parser untouched. A missing
// file fails the test here and yields empty text; without that check, a case that expects no entry
// would pass on a misspelt name.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(KORVEX_XDG_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Knows "prog", "tryprog" and one absolute path; counts its calls.
struct FakeFinder {
    // Holds the words in the order they were asked, those not found included, so a test can see
    // where the parser stopped looking.
    std::vector<std::string> asked;

    std::string operator()(const std::string& program) {
        asked.push_back(program);
        // The folder is put in front so that a test can tell the program found from the word that
        // Exec wrote.
        if (program == "prog" || program == "tryprog") {
            return "/fake/bin/" + program;
        }
        // An empty string is the answer for "not found".
        return program == "/opt/with space/prog" ? program : std::string();
    }
};

// Gives the entry only when the parser accepts the text. What a refused parse leaves in the entry
// is thus never seen by the tests that use this.
std::optional<DesktopEntry> Parse(const std::string& text, EntryKeys keys = EntryKeys::kOffer) {
    FakeFinder finder;
    DesktopEntry entry;
    if (!ParseDesktopEntry(
            text, [&](const std::string& program) { return finder(program); }, keys, entry)) {
        return std::nullopt;
    }
    return entry;
}

// The program and words are compared only for an offered entry; refused rows leave them empty.
struct EntryCase {
    const char* file;
    bool offered;
    const char* program;
    std::vector<std::string> words;
};

TEST(DesktopEntry, OffersOnlyTheEntriesTheRulesAllow) {
    // The words stay as Exec splits them, apart from the program found: "prog" remains the first
    // word beside "/fake/bin/prog", and "%U" is not expanded yet. An entry without Exec, or with
    // an empty one, is offered with neither program nor words.
    const EntryCase cases[] = {
        {"plain.desktop", true, "/fake/bin/prog", {"prog", "--x"}},
        {"no-exec.desktop", true, "", {}},
        {"exec-empty.desktop", true, "", {}},
        {"hidden.desktop", false, "", {}},
        {"hidden-false.desktop", true, "/fake/bin/prog", {"prog"}},
        {"no-display.desktop", true, "/fake/bin/prog", {"prog"}},
        {"not-application.desktop", false, "", {}},
        {"no-type.desktop", false, "", {}},
        {"tryexec-missing.desktop", false, "", {}},
        {"tryexec-found.desktop", true, "/fake/bin/prog", {"prog"}},
        {"exec-missing.desktop", false, "", {}},
        {"exec-relative-slash.desktop", false, "", {}},
        {"exec-unbalanced-quote.desktop", false, "", {}},
        {"exec-quoted.desktop",
         true,
         "/opt/with space/prog",
         {"/opt/with space/prog", "a b", "c\"d", "%U"}},
        // Exec lines are split as GIO splits them: a "#" that starts a word
        // ends the line.
        {"exec-comment.desktop", true, "/fake/bin/prog", {"prog", "a"}},
        {"other-first-group.desktop", false, "", {}},
        {"not-a-key-file.desktop", false, "", {}},
        {"comments-and-blanks.desktop", true, "/fake/bin/prog", {"prog"}},
    };
    for (const EntryCase& c : cases) {
        const std::optional<DesktopEntry> entry = Parse(Fixture(c.file));
        // Ends the test at the first wrong answer, while a wrong program or word list below lets
        // the later cases run.
        ASSERT_EQ(entry.has_value(), c.offered) << c.file;
        if (entry) {
            EXPECT_EQ(entry->program, c.program) << c.file;
            EXPECT_EQ(entry->execWords, c.words) << c.file;
        }
    }
}

TEST(DesktopEntry, LooksUpTryExecBeforeExecAndStopsAtTheFirstMissing) {
    FakeFinder finder;
    DesktopEntry entry;
    // The record is cleared before each parse, so each check sees one file's questions. The finder
    // is passed through a reference; a copy of it would keep the questions to itself and leave
    // this record empty.
    const auto parse = [&](const char* file) {
        finder.asked.clear();
        return ParseDesktopEntry(
            Fixture(file), [&](const std::string& program) { return finder(program); },
            EntryKeys::kOffer, entry);
    };
    EXPECT_FALSE(parse("tryexec-missing.desktop"));
    EXPECT_THAT(finder.asked, ElementsAre("absent"));
    EXPECT_TRUE(parse("tryexec-found.desktop"));
    EXPECT_THAT(finder.asked, ElementsAre("tryprog", "prog"));
    EXPECT_FALSE(parse("not-application.desktop"));
    // A wrong Type is refused before any program is looked up.
    EXPECT_TRUE(finder.asked.empty());
}

// An Exec past the bound makes no entry, however it would split: it is not
// handed to the shell parser at all.
TEST(DesktopEntry, AnExecPastItsBoundMakesNoEntry) {
    using oxbel::korvex::xdg::kMaxExecBytes;
    const std::string head = "[Desktop Entry]\nType=Application\nExec=";
    std::string words = "prog";
    // Adds words of two bytes while they fit, which ends at the bound or one byte short of it. The
    // resize below fills that byte by lengthening the last word, so the count holds for odd and
    // even bounds. With a bound of 9, "prog a a" becomes "prog a aa": three words, and (9 - 4) / 2
    // + 1 is 3.
    while (words.size() + 2 <= kMaxExecBytes) {
        words += " a";
    }
    words.resize(kMaxExecBytes, 'a');
    const std::optional<DesktopEntry> atTheBound = Parse(head + words + "\n");
    ASSERT_TRUE(atTheBound);
    EXPECT_EQ(atTheBound->execWords.size(), (kMaxExecBytes - 4) / 2 + 1);
    // One byte more only lengthens the last word, so the refusal comes from the length and not
    // from the splitting.
    EXPECT_FALSE(Parse(head + words + "a\n"));
    // Blanks count towards the length too: this line would split into the single word "prog".
    EXPECT_FALSE(Parse(head + "prog" + std::string(3000000, ' ') + "\n"));
}

// Every key that is split or expanded is bounded: an X-Snap-Exec past the
// Exec bound names no command (the entry stays), and a launch line that would
// expand past what Linux passes to a program is none.
TEST(DesktopEntry, SplitAndExpandedKeysAreBounded) {
    using oxbel::korvex::xdg::kMaxExecBytes;
    std::string words = "cmd";
    while (words.size() + 2 <= kMaxExecBytes) {
        words += " a";
    }
    const std::string head = "[Desktop Entry]\nType=Application\nExec=prog\nX-Snap-Exec=";
    const std::optional<DesktopEntry> atTheBound = Parse(head + words + "\n", EntryKeys::kLaunch);
    ASSERT_TRUE(atTheBound);
    EXPECT_EQ(atTheBound->snapExecWords.size(), (kMaxExecBytes - 3) / 2 + 1);
    // Two bytes are added because the words may have ended one byte short of the bound, where a
    // single one would still fit.
    const std::optional<DesktopEntry> past = Parse(head + words + "aa\n", EntryKeys::kLaunch);
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->snapExecWords.empty());

    DesktopEntry entry;
    entry.program = "/bin/prog";
    // 64 KiB, so each "%c" below adds a known amount. One such word passes and three in one word
    // do not.
    entry.name = std::string(64 << 10, 'n');
    entry.execWords = {"prog", "%c"};
    EXPECT_EQ(ExpandExec(entry, "f").size(), 2u);
    entry.execWords = {"prog", "%c%c%c"};  // 192 KiB in one word
    EXPECT_TRUE(ExpandExec(entry, "f").empty());
    entry.execWords = {"prog"};
    // The first word stays and 39 are added, each of a size that passed alone above: only their
    // sum is too much.
    entry.execWords.resize(40, "%c");  // 2.5 MiB in all
    EXPECT_TRUE(ExpandExec(entry, "f").empty());
    // 29 names of 64 KiB, about 1.8 MiB, still fit, so the refusal before this was for the total
    // and not for the number of words.
    entry.execWords.resize(30);
    EXPECT_EQ(ExpandExec(entry, "f").size(), 30u);
}

TEST(DesktopEntry, ReadsTheLaunchKeysOnlyWhenAsked) {
    const std::string text = Fixture("launch-keys.desktop");
    // The same text is parsed both ways: the keys are in the file, yet the entry keeps its
    // defaults when only the offer is asked for.
    const std::optional<DesktopEntry> offer = Parse(text, EntryKeys::kOffer);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->name, "");
    EXPECT_FALSE(offer->terminal);

    const std::optional<DesktopEntry> launch = Parse(text, EntryKeys::kLaunch);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->name, "Launch Keys");
    EXPECT_EQ(launch->icon, "launch-icon");
    EXPECT_EQ(launch->workingFolder, "/srv/work");
    EXPECT_TRUE(launch->terminal);
    EXPECT_EQ(launch->startupWmClass, "LaunchClass");
    // The name's blank does not split its word, since codes are expanded after Exec has been
    // split.
    EXPECT_THAT(ExpandExec(*launch, "/apps/launch-keys.desktop"),
                ElementsAre("/fake/bin/prog", "--name=Launch Keys", "--icon", "launch-icon",
                            "/apps/launch-keys.desktop"));
}

TEST(DesktopEntry, TranslatesNameForTheLanguagesGiven) {
    const std::string text = Fixture("localised-name.desktop");
    // The first language with a translation wins, so "fr" comes before "de" in the second case.
    // "ja" has none here and falls back to the plain Name.
    const struct {
        std::vector<std::string> languages;
        const char* name;
    } cases[] = {{{"de", "C"}, "Deutscher Name"},
                 {{"fr", "de", "C"}, "Nom français"},
                 {{"C"}, "Plain Name"},
                 {{"ja", "C"}, "Plain Name"}};
    for (const auto& c : cases) {
        FakeFinder finder;
        DesktopEntry entry;
        ASSERT_TRUE(ParseDesktopEntry(
            text, [&](const std::string& program) { return finder(program); }, EntryKeys::kLaunch,
            [&] { return c.languages; }, entry));
        EXPECT_EQ(entry.name, c.name) << c.languages.front();
    }
}

TEST(ExpandExec, ExpandsFieldCodesForALaunchWithoutFiles) {
    DesktopEntry entry;
    entry.program = "/opt/app/bin/prog";
    entry.name = "Big App";
    entry.icon = "big-icon";
    // A word made only of file codes or of "%n%N%v%m" vanishes, but an empty word stays, and the
    // unknown "%x" leaves an empty word: these two are the empty strings expected below. A lone
    // "%" at the end is kept, and "a%%%f" gives "a%" because "%%" is read before "%f".
    entry.execWords = {"prog", "%f",    "%F", "%u", "%U",  "%d%D",     "%i", "--name=%c",
                       "%k",   "100%%", "",   "%x", "50%", "%n%N%v%m", "%%", "a%%%f"};
    EXPECT_THAT(ExpandExec(entry, "/data/applications/app.desktop"),
                ElementsAre("/opt/app/bin/prog", "--icon", "big-icon", "--name=Big App",
                            "/data/applications/app.desktop", "100%", "", "", "50%", "%", "a%"));

    // Without an icon, "%i" gives no word at all, not even "--icon".
    entry.icon.clear();
    entry.execWords = {"prog", "%i", "x"};
    EXPECT_THAT(ExpandExec(entry, "f"), ElementsAre("/opt/app/bin/prog", "x"));

    // The program alone makes no command: without words the result is empty, though program is
    // still set.
    entry.execWords.clear();
    EXPECT_TRUE(ExpandExec(entry, "f").empty());
}

}  // namespace
