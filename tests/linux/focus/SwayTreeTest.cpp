// sway's tree and window events as the Wayland focus helper reads them.
#include "SwayTree.h"

#include <gtest/gtest.h>

namespace {

using oxbel::korvex::wayland_focus::FocusedWindow;
using oxbel::korvex::wayland_focus::ParseWindowEvent;

// The focused window anywhere below, tiled or floating; an empty workspace
// focused is no window.
TEST(SwayTree, FocusedWindowIsAWindowWithAClient) {
    const std::string tiled = R"({"id":1,"focused":false,"nodes":[{"id":3,"type":"workspace",
        "focused":false,"nodes":[{"id":5,"pid":40,"focused":false},{"id":6,"pid":41,
        "focused":true}],"floating_nodes":[]}]})";
    EXPECT_EQ(FocusedWindow(tiled), 6);
    const std::string floating = R"({"id":1,"nodes":[{"id":3,"nodes":[],
        "floating_nodes":[{"id":9,"pid":7,"focused":true}]}]})";
    EXPECT_EQ(FocusedWindow(floating), 9);
    EXPECT_EQ(FocusedWindow(R"({"id":1,"nodes":[{"id":3,"focused":true,"nodes":[]}]})"),
              std::nullopt);
    EXPECT_EQ(FocusedWindow("not json"), std::nullopt);
}

TEST(SwayTree, WindowEventNamesTheContainerAndItsClient) {
    const auto event =
        ParseWindowEvent(R"({"change":"focus","container":{"id":12,"pid":345,"focused":true}})");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->change, "focus");
    EXPECT_EQ(event->id, 12);
    EXPECT_EQ(event->pid, 345);
    EXPECT_FALSE(ParseWindowEvent(R"({"change":"focus"})"));
    EXPECT_FALSE(ParseWindowEvent(R"({"change":"new","container":{"id":"x","pid":1}})"));
}

}  // namespace
