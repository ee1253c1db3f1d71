// What sway's IPC JSON says: the focused window of a tree, a window event.
// Pure; uses nlohmann/json and the standard library.
#ifndef OXBEL_KORVEX_WAYLANDFOCUS_SWAYTREE_H
#define OXBEL_KORVEX_WAYLANDFOCUS_SWAYTREE_H

#include <optional>
#include <string>

namespace oxbel {
namespace korvex {
namespace wayland_focus {

// The con_id of the focused window of a get_tree reply; none when the focus
// is on no window (an empty workspace) or the text is no tree.
std::optional<long long> FocusedWindow(const std::string& tree);

struct WindowEvent {
    std::string change;  // "new", "focus", "close", ...
    long long id = 0;    // the container's con_id
    long pid = 0;        // its client's process, 0 when unknown
};

// A window event's payload; none for other text.
std::optional<WindowEvent> ParseWindowEvent(const std::string& payload);

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_WAYLANDFOCUS_SWAYTREE_H
