// The library's desktop-entry reader against GLib's on a table of edge cases:
// each case names the answer it expects (offered or not) and must give GLib's
// answers in every field the list, the path, the launch and the running check
// use.  The rules themselves: tests/oracle; many more inputs: the
// differential fuzzer (tests/fuzz).
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GlibDesktopEntry.h"
#include "SameAnswers.h"
#include "xdg/ExecWords.h"
#include "xdg/KeyFile.h"
#include "xdg/LanguageNames.h"
#include "xdg/Utf8.h"

namespace {

namespace xdg = oxbel::korvex::xdg;
namespace oracle = oxbel::korvex::oracle;
using namespace std::string_literals;

// A system without the alias file gives empty text, which means no aliases, and no failure is
// reported.
std::string ReadAliases() {
    std::ifstream file(xdg::kLocaleAliasFile, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The process's languages as both readers see them: a locale with every part,
// so that each variant counts.
class ReaderEdgeTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // GLib takes its languages from the environment, the library from the variables passed to
        // it. Both must get the same value and the same alias text, or the readers would choose
        // different translations and every difference would look like a parser fault. Change the
        // two literals together.
        setenv("LANGUAGE", "de_DE.UTF-8@euro:fr", 1);
        xdg::LocaleVariables variables;
        variables.language = "de_DE.UTF-8@euro:fr";
        languages_ = xdg::LanguageNames(variables, ReadAliases());
    }
    static void TearDownTestSuite() { unsetenv("LANGUAGE"); }

    // Made once for the suite and only read by the tests, which hand it to each comparison.
    static std::vector<std::string> languages_;
};
std::vector<std::string> ReaderEdgeTest::languages_;

// Ends with a newline, so a case can append its key lines directly. Type is included because an
// entry without it is refused, which would hide what the case is about. Cases about the header
// itself write their own.
const std::string kHead = "[Desktop Entry]\nType=Application\n";

// The text is a std::string because some cases hold NUL bytes. Those literals need the "s" suffix:
// without it the text would end at the first NUL, and the case would no longer test what it names.
struct EdgeCase {
    const char* what;
    std::string text;
    bool offered;
};

TEST_F(ReaderEdgeTest, KeyFileLinesGroupsAndKeys) {
    // "prog" is a program that is found and "absent" one that is not, so the answer shows which
    // Exec value was used: with "later value wins", taking the first one would refuse the entry.
    // Rows without any Exec are refused for their bad line, since a missing Exec alone does not
    // refuse an entry. The carriage return is dropped only before a newline; on an unfinished last
    // line it stays in the word, and no such program is found.
    const EdgeCase cases[] = {
        {"plain", kHead + "Exec=prog\n", true},
        {"CRLF lines", "[Desktop Entry]\r\nType=Application\r\nExec=prog\r\n", true},
        {"a last line keeps its \\r", kHead + "Exec=prog\r", false},
        {"a lone \\r line is blank", kHead + "\r\nExec=prog\n", true},
        {"no final newline", kHead + "Exec=prog", true},
        {"empty file", "", false},
        {"only comments", "# a\n\n", false},
        {"NUL ends a value", kHead + "Exec=prog\0junk\n"s, true},
        {"NUL starts a comment line", "\0junk\n"s + kHead + "Exec=prog\n", true},
        {"NUL ends the Type", "[Desktop Entry]\nType=Application\0x\nExec=prog\n"s, true},
        {"NUL ends Hidden", kHead + "Exec=prog\nHidden=true\0x\n"s, false},
        {"NUL ends a key", kHead + "Ex\0ec=prog\n"s, false},
        {"NUL before =", kHead + "Exec\0=prog\n"s, false},
        {"NUL ends a group line", "[Desktop Entry]\0junk\n"s + "Type=Application\nExec=prog\n",
         true},
        {"NUL then ] in a group line", "[Desktop Entry]\0x]\n"s + "Type=Application\n", false},
        {"blanks after ]", "[Desktop Entry] \t\nType=Application\nExec=prog\n", true},
        {"continuation bytes after ]", "[Desktop Entry]\x80\x80\nType=Application\nExec=prog\n",
         true},
        {"text after ]", "[Desktop Entry] x\nType=Application\n", false},
        {"control in a group name", "[Desktop\x01 Entry]\nType=Application\n", false},
        {"DEL in a group name", "[Desktop\x7f]\nType=Application\n", false},
        {"[ in a group name", "[Desktop [Entry]\nType=Application\n", false},
        {"empty group name", "[]\n" + kHead + "Exec=prog\n", false},
        {"unclosed group", "[Desktop Entry\nType=Application\n", false},
        {"indented group", "  [Desktop Entry]\nType=Application\nExec=prog\n", true},
        {"another group first", "[Other]\n" + kHead + "Exec=prog\n", false},
        {"a group named twice is one", kHead + "[Other]\nExec=absent\n[Desktop Entry]\nExec=prog\n",
         true},
        {"bad line in another group", kHead + "Exec=prog\n[Other]\njunk\n", false},
        {"key before any group", "Type=Application\n" + kHead + "Exec=prog\n", false},
        {"line without =", kHead + "Exec=prog\njunk\n", false},
        {"line starting with =", kHead + "Exec=prog\n=value\n", false},
        {"blanks around =", "[Desktop Entry]\nType \t= \tApplication\nExec=prog\n", true},
        {"trailing blanks in a value", kHead + "Exec=prog  \n", true},
        {"form feed leads", "\f[Desktop Entry]\nType=Application\nExec=prog\n", true},
        {"a vertical tab is no blank", "\v[Desktop Entry]\nType=Application\nExec=prog\n", false},
        {"a space inside a key", kHead + "Ex ec=x\nExec=prog\n", true},
        {"later value wins", kHead + "Exec=absent\nExec=prog\n", true},
        {"] in a key", kHead + "Na]me=x\nExec=prog\n", false},
        {"text after a locale", kHead + "Name[de]x=y\nExec=prog\n", false},
        {"empty locale", kHead + "Name[]=x\nExec=prog\n", true},
        {"locale punctuation", kHead + "Name[sr_RS.UTF-8@latin]=x\nExec=prog\n", true},
        {"bad locale character", kHead + "Name[de!]=x\nExec=prog\n", false},
        {"letter locale", kHead + "Name[\xc3\xa9]=x\nExec=prog\n", true},
        {"digit locale (Arabic-Indic)", kHead + "Name[\xd9\xa3]=x\nExec=prog\n", true},
        {"symbol locale (euro sign)", kHead + "Name[\xe2\x82\xac]=x\nExec=prog\n", false},
        {"invalid UTF-8 locale", kHead + "Name[\xc3]=x\nExec=prog\n", false},
        {"two locales", kHead + "Name[a][b]=x\nExec=prog\n", false},
        {"Encoding UTF-8", "[Desktop Entry]\nEncoding=UTF-8\nType=Application\nExec=prog\n", true},
        {"Encoding utf-8", "[Desktop Entry]\nEncoding=utf-8\nType=Application\nExec=prog\n", true},
        {"Encoding with a trailing blank",
         "[Desktop Entry]\nEncoding=UTF-8 \nType=Application\nExec=prog\n", false},
        {"Encoding Legacy-Mixed", "[Desktop Entry]\nEncoding=Legacy-Mixed\nType=Application\n",
         false},
        {"Encoding elsewhere", kHead + "Exec=prog\n[Other]\nEncoding=Latin1\n", true},
        {"Encoding in the first group named again",
         kHead + "Exec=prog\n[Other]\n[Desktop Entry]\nEncoding=Latin1\n", false},
    };
    for (const EdgeCase& c : cases) {
        // The result is empty when both readers agree. The check does not stop the loop, so one
        // run shows every row that differs.
        EXPECT_EQ(oracle::CompareWithGlib(c.text, languages_), "") << c.what;
        // Agreement alone is not enough: a mistyped row that both readers refuse for some other
        // reason would pass the check above. The named answer catches that.
        EXPECT_EQ(oracle::Offered(c.text), c.offered) << c.what;
    }
}

TEST_F(ReaderEdgeTest, ValuesEscapesBooleansAndUtf8) {
    // A doubled backslash here is a single one in the file. "prog\\sarg" therefore gives "prog
    // arg" and is offered, while "prog\\x" keeps its backslash in the value and the word splitter
    // then makes "progx" of it, which is not found. Type, Exec or TryExec that is not UTF-8 counts
    // as absent: that refuses the entry for Type, but not for the other two. Hidden hides only as
    // "true" or "1", with blanks after it allowed.
    const EdgeCase cases[] = {
        {"\\s escape", kHead + "Exec=prog\\sarg\n", true},
        {"unknown escape stays", kHead + "Exec=prog\\x\n", false},
        {"escaped separator stays", kHead + "Exec=prog\\;\n", false},
        {"trailing backslash goes", kHead + "Exec=prog\\\n", true},
        {"\\n splits a line", kHead + "Exec=prog\\na b\n", true},
        {"\\t and \\r", kHead + "Exec=prog\\targ\\r\n", true},
        {"Hidden=true", kHead + "Exec=prog\nHidden=true\n", false},
        {"Hidden=1", kHead + "Exec=prog\nHidden=1\n", false},
        {"Hidden=true and blanks", kHead + "Exec=prog\nHidden= true \t\n", false},
        {"Hidden=True", kHead + "Exec=prog\nHidden=True\n", true},
        {"Hidden=yes", kHead + "Exec=prog\nHidden=yes\n", true},
        {"Hidden=tru", kHead + "Exec=prog\nHidden=tru\n", true},
        {"Hidden=truex", kHead + "Exec=prog\nHidden=truex\n", true},
        {"Hidden, not UTF-8", kHead + "Exec=prog\nHidden=true\xff\n", true},
        {"Type, not UTF-8", "[Desktop Entry]\nType=Application\xff\nExec=prog\n", false},
        {"Exec, not UTF-8, is no Exec", kHead + "Exec=prog\xc0\xaf\n", true},
        {"TryExec, not UTF-8, is none", kHead + "TryExec=absent\xed\xa0\x80\nExec=prog\n", true},
        {"TryExec found", kHead + "TryExec=tryprog\nExec=prog\n", true},
        {"TryExec missing", kHead + "TryExec=absent\nExec=prog\n", false},
        {"U+10FFFF", kHead + "Exec=prog\nIcon=\xf4\x8f\xbf\xbf\n", true},
        {"past U+10FFFF", kHead + "Exec=prog \xf4\x90\x80\x80\n", true},
        {"Type missing", "[Desktop Entry]\nExec=prog\n", false},
        {"Type Link", "[Desktop Entry]\nType=Link\nExec=prog\n", false},
        {"Exec empty", kHead + "Exec=\n", true},
        {"launch keys",
         kHead + "Exec=prog %c %i %k\nName=N\nIcon=I\nPath=/p\nTerminal=true\nX-Flatpak=f\n"
                 "X-SnapInstanceName=s\nX-Snap-Exec=cmd 'a b'\nStartupWMClass=W\n",
         true},
        {"X-Snap-Exec unbalanced", kHead + "Exec=prog\nX-Snap-Exec='a\n", true},
        {"X-Snap-Exec not UTF-8", kHead + "Exec=prog\nX-Snap-Exec=a\xff\n", true},
        {"translations",
         kHead + "Exec=prog\nName=Plain\nName[de]=De\nName[de_DE]=DeDe\nName[de@euro]=DeEuro\n",
         true},
        {"most specific translation",
         kHead + "Exec=prog\nName=Plain\nName[de_DE.UTF-8@euro]=Full\nName[de]=De\n", true},
        {"translation case", kHead + "Exec=prog\nName=Plain\nName[DE]=Upper\nName[fr]=Fr\n", true},
        {"translation not UTF-8 falls through",
         kHead + "Exec=prog\nName=Plain\nName[de]=\xff\nName[fr]=Fr\n", true},
        {"translation C", kHead + "Exec=prog\nName[C]=Sea\n", true},
        {"translation only", kHead + "Exec=prog\nName[ja]=Ja\n", true},
    };
    for (const EdgeCase& c : cases) {
        // The launch-key and translation rows have their point here: names, icons and the like do
        // not change whether an entry is offered, so the check below could not notice a wrong one.
        EXPECT_EQ(oracle::CompareWithGlib(c.text, languages_), "") << c.what;
        EXPECT_EQ(oracle::Offered(c.text), c.offered) << c.what;
    }
}

TEST(ExecWords, SplitsAsGShellParseArgv) {
    // The table says only whether a line splits; the words themselves are compared with those GLib
    // gives. A line without any word, be it empty, blank or only a comment, does not split. A "#"
    // as the very last character refuses the line, whereas "#comment" is accepted.
    const struct {
        std::string line;
        bool splits;
    } cases[] = {
        {"prog a b", true},
        {"  prog\t a  ", true},
        {"prog 'a b' \"c d\"", true},
        {"prog a'b'c\"d\"e", true},
        {"prog \"a\\\"b\" \"a\\\\b\" \"a\\$b\" \"a\\`b\" \"a\\xb\"", true},
        {"prog \"a\\\nb\"", true},
        {"prog 'a\\'", true},
        {"prog a\\ b", true},
        {"prog a\\\nb", true},
        {"prog a\nb", true},
        {"prog \\", false},
        {"prog 'a", false},
        {"prog \"a", false},
        {"prog \"a\\\"", false},
        {"prog ''", true},
        {"prog \"\"", true},
        {"prog #comment", true},
        {"prog #", false},
        {"prog #c\nnext", true},
        {"prog\t#tab", true},
        {"prog a#b", true},
        {"#only", false},
        {"", false},
        {"   ", false},
        {"\n", false},
        {"prog \\\\\"a b\"", true},
        {"prog \"\\\\\" x", true},
        {"prog a\0b"s, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ours;
        std::vector<std::string> glib;
        const bool oursSplits = xdg::SplitExecWords(c.line, ours);
        // GLib reads a C string and would stop at a NUL, so it is given the part before it. The
        // library gets the whole line and must stop there by itself: "prog a", NUL, "b" has to
        // give "prog" and "a" from both. Without a NUL, find returns npos and substr keeps the
        // whole line.
        const std::string cLine = c.line.substr(0, c.line.find('\0'));
        EXPECT_EQ(oursSplits, oracle::GlibSplitExecWords(cLine, glib)) << c.line;
        EXPECT_EQ(oursSplits, c.splits) << c.line;
        // Compared for refused lines too, so words read before the error must not be left behind
        // by one splitter alone.
        EXPECT_EQ(ours, glib) << c.line;
    }
}

TEST(Utf8, AgreesWithGlib) {
    // Goes through all 1,114,112 code points, surrogates included. The assertion stops at the
    // first difference, which it prints in hexadecimal, instead of reporting thousands. The
    // answers depend on the Unicode data of the GLib in use: one with newer data can differ here
    // without any change to the library.
    for (std::uint32_t c = 0; c < 0x110000; ++c) {
        ASSERT_EQ(xdg::IsUnicodeAlnum(c), g_unichar_isalnum(c) != FALSE) << std::hex << c;
    }
    // Sequences on both sides of what UTF-8 allows, along with cut-off ones and stray bytes. For
    // example, the bytes for U+10FFFF are followed by those just past it, which must be refused.
    // No sequence may contain a NUL, because the validation below reads up to the first one.
    const std::string sequences[] = {
        "",
        "a",
        "\xc2\x80",
        "\xc1\xbf",
        "\xe0\x9f\xbf",
        "\xe0\xa0\x80",
        "\xed\x9f\xbf",
        "\xed\xa0\x80",
        "\xef\xbf\xbf",
        "\xf0\x8f\xbf\xbf",
        "\xf0\x90\x80\x80",
        "\xf4\x8f\xbf\xbf",
        "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80",
        "\xc3",
        "\xe2\x82",
        "\x80",
        "\xfe",
        "a\xc3\xa9z",
        "\xf8\x88\x80\x80\x80",
    };
    for (const std::string& s : sequences) {
        EXPECT_EQ(xdg::IsValidUtf8(s), g_utf8_validate(s.data(), -1, nullptr) != FALSE) << s;
        // GLib answers -1 or -2 for a bad or unfinished character, and as an unsigned value both
        // have the top bit set, which no code point has. The check below therefore treats the two
        // alike. The empty string is valid UTF-8 but has no first character, so it must give
        // kNotACharacter.
        const gunichar glib = g_utf8_get_char_validated(s.data(), static_cast<gssize>(s.size()));
        const std::uint32_t ours = xdg::FirstCharacter(s);
        EXPECT_EQ(ours == xdg::kNotACharacter, (glib & 0x80000000) != 0) << s;
        // Values are compared only for a real character, as the two sides mark failure with values
        // of their own.
        if (ours != xdg::kNotACharacter) {
            EXPECT_EQ(ours, glib) << s;
        }
    }
}

}  // namespace
