// Which desktop-file IDs make specifiers that the list can carry and the
// lookup accepts.
#include "xdg/Specifier.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oxbel::korvex::xdg::IsUsableSpecifier;

TEST(Specifier, OnlyTextTheListCarriesAndTheLookupAccepts) {
    const struct {
        std::string specifier;
        bool usable;
    } cases[] = {
        {"vim", true},
        {"org.gnome.Terminal", true},
        {"kde-konsole", true},
        {".", true},
        {"a.b.", true},
        {"caf\xc3\xa9", true},    // UTF-8
        {"caf\xe9", true},        // Latin-1
        {"\xe2\x82\xac", true},   // U+20AC, whose middle byte is 0x82
        {"dir\xff\xfe-x", true},  // not UTF-8 at all
        {"\xc2\xa0", true},       // U+00A0, just past C1
        {"a\xc2", true},          // a lead byte at the end
        {"", false},              // the file ".desktop"
        {"x,y", false},           // the list's separator
        {",", false},
        {std::string("a\0b", 3), false},
        {"\x1b]0;title\x07", false},  // sets a terminal's title
        {"\x1b[2J", false},           // clears the screen
        {"cr\r", false},
        {"lf\n", false},
        {"tab\t", false},
        {"\x01", false},
        {"\x1f", false},
        {"del\x7f", false},
        {"c1\xc2\x80", false},  // U+0080
        {"c1\xc2\x9b", false},  // U+009B, CSI
        {"c1\xc2\x9f", false},  // U+009F
        {"a..b", false},        // the lookup refuses ".." anywhere
        {"..", false},
        {"..-outside", false},
        {"sub/foo", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUsableSpecifier(c.specifier), c.usable) << c.specifier;
    }
}

}  // namespace
