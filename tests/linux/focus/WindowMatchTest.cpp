// Which windows the focus helper takes for the launch's: a table of what a
// window says of itself against one launch.
#include "WindowMatch.h"

#include <gtest/gtest.h>

namespace {

using oxbel::korvex::focus::IsLaunchWindow;
using oxbel::korvex::focus::Launch;
using oxbel::korvex::focus::WindowFacts;

TEST(IsLaunchWindow, ByPidOrAncestorStartupIdOrEitherClassPart) {
    Launch launch;
    launch.pid = 40;
    launch.startupId = "KorvexControl/app/1-0-host_TIME0";
    launch.wmClass = "App";
    const struct {
        const char* name;
        WindowFacts window;
        bool expected;
    } cases[] = {
        {"the launched process", {{40, 12}, "", "x", "X"}, true},
        {"a descendant", {{77, 52, 40, 12}, "", "x", "X"}, true},
        {"another process", {{41, 12}, "", "x", "X"}, false},
        {"the startup identifier", {{}, launch.startupId, "x", "X"}, true},
        {"another identifier", {{}, "KorvexControl/app/2-0-host_TIME0", "x", "X"}, false},
        {"the class", {{}, "", "x", "App"}, true},
        {"the instance, case apart", {{}, "", "app", "Other"}, true},
        {"a longer class", {{}, "", "x", "Apps"}, false},
        {"nothing", {{}, "", "", ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLaunchWindow(c.window, launch), c.expected) << c.name;
    }
    // A launch without identifier or class matches by pid alone.
    EXPECT_FALSE(IsLaunchWindow({{}, "", "", ""}, Launch{40, "", ""}));
    EXPECT_FALSE(IsLaunchWindow({{}, "", "", ""}, Launch{}));
}

}  // namespace
