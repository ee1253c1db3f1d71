// The unit names of applications and systemd's escaping, on names of the
// test's own.
#include "linux/UnitNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace oxbel::korvex::linux_backend;

// A literal "-" has to become \x2d because a bare "-" stands for "/". A dot is escaped only at the
// start, and the backslash itself is escaped so that decoding stays unambiguous. Escaping goes
// byte by byte: the two UTF-8 bytes c3 a9 give two escapes.
TEST(EscapeUnitName, EscapesAsSystemdEscape) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"org.gnome.Evince", "org.gnome.Evince"},
        {"kde-konsole", "kde\\x2dkonsole"},
        {"a_b:c", "a_b:c"},
        {".hidden.app", "\\x2ehidden.app"},
        {"sp ace+plus", "sp\\x20ace\\x2bplus"},
        {"back\\slash", "back\\x5cslash"},
        {"caf\xc3\xa9", "caf\\xc3\\xa9"},
        {"a/b", "a-b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeUnitName(c.text), c.escaped) << c.text;
        // Text with "/" is left out of the round trip: "a/b" becomes "a-b", which is not expected
        // to decode to the slash again.
        if (c.text.find('/') == std::string::npos) {
            EXPECT_EQ(UnescapeUnitName(c.escaped), c.text) << c.escaped;
        }
    }
    // Upper-case digits decode too; a "\x" without two digits stays.
    EXPECT_EQ(UnescapeUnitName("a\\x2Db\\x2"), "a-b\\x2");
}

TEST(IsUnitOf, NamesTheApplicationOnlyByWholeParts) {
    ApplicationUnits app{"org.example.App", "", ""};
    ApplicationUnits dashed{"kde-konsole", "", ""};
    // The desktop ID and the second field differ here, to show that the second one counts only
    // after the "flatpak" launcher, and the desktop ID after others such as "gnome".
    ApplicationUnits flatpak{"org.example.App.extra", "org.example.App", ""};
    ApplicationUnits snap{"firefox_firefox", "", "snap.firefox.firefox"};
    // Dashes in both halves of the tag: the unit is accepted with them escaped or bare, but a tag
    // cut short at "my" is not.
    ApplicationUnits dashedSnap{"my-snap_my-app", "", "snap.my-snap.my-app"};
    // A snap scope has to end in a whole UUID after "-" or "."; dropping the first digit with
    // substr(1) below is enough to refuse it.
    const std::string uuid = "4706fe54-7802-4808-aa7e-ae8b567239e0";
    const struct {
        // Some rows bind this reference to a temporary. Brace initialization of the aggregate
        // keeps those alive as long as the array; a constructor taking the reference would leave
        // them dangling.
        const ApplicationUnits& application;
        std::string unit;
        bool matches;
    } cases[] = {
        {app, "app-org.example.App-1234.scope", true},
        {app, "app-gnome-org.example.App-1234.scope", true},
        {app, "app-KDE-org.example.App@a1b2.service", true},
        {app, "app-org.example.App@autostart.service", true},
        {app, "app-org.example.App.service", true},
        {app, "app-gnome-org.example.App.service", true},
        {app, "app-flatpak-org.example.App-77.scope", true},
        {dashed, "app-gnome-kde\\x2dkonsole-99.scope", true},
        // An unescaped "-" splits the ID: the parts are other names.
        {dashed, "app-gnome-kde-konsole-99.scope", false},
        {app, "app-org.example.App.scope", false},  // a scope needs RANDOM
        {app, "app-org.example.App-.scope", false},
        {app, "app-org.example.App@.service", false},      // a template
        {app, "app-gnome-org.example.Ap-1.scope", false},  // a prefix of the ID
        {app, "app-gnome-org.example.AppX-1.scope", false},
        {app, "app-gnome-xorg.example.App-1.scope", false},
        {app, "app-gnome-example.App-1.scope", false},  // a suffix
        {app, "app-a-b-org.example.App-1.scope", false},
        {app, "app--org.example.App-1.scope", false},
        {app, "org.example.App-1.scope", false},
        {app, "app-org.example.App-1.slice", false},
        {app, "app-org.example.App-1.scope.d", false},
        {ApplicationUnits{"gnome", "", ""}, "app-gnome-org.example.App-1.scope", false},
        {ApplicationUnits{"gnome", "", ""}, "app-gnome-1.scope", true},
        {flatpak, "app-flatpak-org.example.App-77.scope", true},
        {flatpak, "app-gnome-org.example.App-77.scope", false},  // another entry's ID
        {flatpak, "app-gnome-org.example.App.extra-77.scope", true},
        {snap, "snap.firefox.firefox-" + uuid + ".scope", true},
        {snap, "snap.firefox.firefox." + uuid + ".scope", true},
        {snap, "snap.firefox.geckodriver-" + uuid + ".scope", false},
        {snap, "snap.firefox.firefox-" + uuid.substr(1) + ".scope", false},
        {snap, "snap.firefox.firefox-1234.scope", false},
        {snap, "snap.firefox.firefox_" + uuid + ".scope", false},
        {snap, "snap.firefox.firefox.service", false},
        {snap, "snap.firefox.hook.configure-" + uuid + ".scope", false},
        {dashedSnap, "snap.my\\x2dsnap.my\\x2dapp-" + uuid + ".scope", true},
        {dashedSnap, "snap.my-snap.my-app-" + uuid + ".scope", true},
        {dashedSnap, "snap.my\\x2dsnap.my-" + uuid + ".scope", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUnitOf(c.unit, c.application), c.matches)
            << c.unit << " for " << c.application.desktopId;
    }
    // Empty fields must not act as an ID that matches: an application without any names owns no
    // unit.
    EXPECT_FALSE(IsUnitOf("app-1.scope", ApplicationUnits{}));
}

TEST(LaunchScopeName, EscapesTheIdAndFitsAUnitName) {
    EXPECT_EQ(LaunchScopeName("korvex", "kde-konsole", "42"),
              "app-korvex-kde\\x2dkonsole-42.scope");
    // The fixed text "app-korvex--42.scope" takes 20 characters, which leaves 235 for the ID
    // within systemd's limit of 255. One more gives an empty name rather than a shortened one,
    // which would no longer carry the whole ID.
    const std::string fits(255 - std::string("app-korvex--42.scope").size(), 'a');
    EXPECT_EQ(LaunchScopeName("korvex", fits, "42").size(), 255U);
    EXPECT_EQ(LaunchScopeName("korvex", fits + "a", "42"), "");
}

TEST(MayHoldUnits, TakesSlicesAndTheOneManager) {
    EXPECT_EQ(UserManagerUnit(1000), "user@1000.service");
    const struct {
        const char* folder;
        bool holds;
    } cases[] = {
        {"user.slice", true},        {"user-1000.slice", true},   {"app-org.x.slice", true},
        {"user@1000.service", true}, {"user@100.service", false}, {"user@10000.service", false},
        {"user@1000.scope", false},  {"system.slice.d", false},   {".slice", false},
        {"session-2.scope", false},  {"init.scope", false},       {"docker.service", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayHoldUnits(c.folder, UserManagerUnit(1000)), c.holds) << c.folder;
    }
}

// The app is what follows the dot in the command, or the snap's own name when there is no dot. A
// "_beta" suffix stays in the tag's snap part but is dropped from that default app, hence
// snap.firefox_beta.firefox.
TEST(SnapSecurityTag, TakesTheAppFromTheCommand) {
    EXPECT_EQ(SnapSecurityTag("firefox", "firefox"), "snap.firefox.firefox");
    EXPECT_EQ(SnapSecurityTag("firefox", "firefox.geckodriver"), "snap.firefox.geckodriver");
    EXPECT_EQ(SnapSecurityTag("firefox_beta", "firefox_beta"), "snap.firefox_beta.firefox");
    EXPECT_EQ(SnapSecurityTag("firefox_beta", "firefox_beta.geckodriver"),
              "snap.firefox_beta.geckodriver");
    // A command has to be the snap's name, alone or followed by a dot and a non-empty app. Sharing
    // a prefix, as "firefoxx" does, is not enough, and an empty snap name gives no tag.
    EXPECT_EQ(SnapSecurityTag("firefox", "snap"), "");
    EXPECT_EQ(SnapSecurityTag("firefox", "firefoxx"), "");
    EXPECT_EQ(SnapSecurityTag("firefox", "firefox."), "");
    EXPECT_EQ(SnapSecurityTag("", "firefox"), "");
}

}  // namespace
