// sway's tree and window events, read with nlohmann/json.  Pure.
#include "SwayTree.h"

#include <nlohmann/json.hpp>

namespace oxbel {
namespace korvex {
namespace wayland_focus {

namespace {

using nlohmann::json;

// Windows are the containers with a client (a pid); workspaces and outputs
// have none.
bool IsWindow(const json& node) {
    // Each key is tested before it is read, because operator[] on a const json object needs the
    // key to exist.
    return node.is_object() && node.contains("pid") && node["pid"].is_number_integer() &&
           node.contains("id") && node["id"].is_number_integer();
}

// Searches depth first and returns the first focused window it meets, tiled children before
// floating ones.
std::optional<long long> FocusedIn(const json& node, int depth) {
    // The root is depth 0, so nodes down to depth 256 are examined; the cap bounds the recursion
    // on deeply nested text.
    if (!node.is_object() || depth > 256) {
        return std::nullopt;
    }
    // A focused workspace has no client and fails IsWindow, so the search goes on into its
    // children.
    if (node.value("focused", false) && IsWindow(node)) {
        return node["id"].get<long long>();
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto found = node.find(children);
        if (found == node.end() || !found->is_array()) {
            continue;
        }
        for (const json& child : *found) {
            if (std::optional<long long> id = FocusedIn(child, depth + 1)) {
                return id;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<long long> FocusedWindow(const std::string& tree) {
    // With exceptions turned off, malformed text gives a discarded value, which ends as none.
    const json parsed = json::parse(tree, nullptr, false);
    return parsed.is_discarded() ? std::nullopt : FocusedIn(parsed, 0);
}

std::optional<WindowEvent> ParseWindowEvent(const std::string& payload) {
    const json parsed = json::parse(payload, nullptr, false);
    // The checks run left to right, and each one makes the next read valid, down to the id and pid
    // taken below.
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("change") ||
        !parsed["change"].is_string() || !parsed.contains("container") ||
        !IsWindow(parsed["container"])) {
        return std::nullopt;
    }
    const json& container = parsed["container"];
    WindowEvent event;
    event.change = parsed["change"].get<std::string>();
    event.id = container["id"].get<long long>();
    event.pid = container["pid"].get<long>();
    return event;
}

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel
