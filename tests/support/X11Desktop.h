// An X server's desktop for tests: starting its programs detached, and
// watching it as a pager does, through xcb.
#ifndef KORVEX_TESTS_SUPPORT_X11DESKTOP_H
#define KORVEX_TESTS_SUPPORT_X11DESKTOP_H

#include <sys/types.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvextest {

// Starts argv detached from the test's streams (all on /dev/null), with the
// given environment; with `report`, the program's descriptor 3 is a pipe
// whose first line is returned in `line` (Xvfb's display number, the bus's
// address).  The pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            std::string* line = nullptr);

// Starts Xvfb on a display of its own (-displayfd): its pid, and its name
// (":N") in `display`; -1 when it did not start.
pid_t StartXvfb(std::string& display);

// The desktop as a pager sees it, through its own connection.
class X11Observer {
  public:
    explicit X11Observer(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), &screen_);
        ready_ = xcb_connection_has_error(connection_) == 0 &&
                 xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_),
                                             nullptr) != 0;
    }
    ~X11Observer() {
        if (ready_) {
            xcb_ewmh_connection_wipe(&ewmh_);
        }
        xcb_disconnect(connection_);
    }
    X11Observer(const X11Observer&) = delete;
    X11Observer& operator=(const X11Observer&) = delete;

    bool WindowManagerRuns() {
        xcb_window_t check = XCB_NONE;
        return ready_ &&
               xcb_ewmh_get_supporting_wm_check_reply(
                   &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, ewmh_.screens[screen_]->root),
                   &check, nullptr) != 0 &&
               check != XCB_NONE;
    }
    xcb_window_t Active() {
        xcb_window_t active = XCB_NONE;
        xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_),
                                         &active, nullptr);
        return active;
    }
    // The managed windows (_NET_CLIENT_LIST).
    std::vector<xcb_window_t> Clients() {
        xcb_ewmh_get_windows_reply_t list{};
        std::vector<xcb_window_t> windows;
        if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screen_), &list,
                                           nullptr) != 0) {
            windows.assign(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
        return windows;
    }
    // Where a window's frame (its ancestor among the root's children) is in
    // the root's stacking order, bottom first; -1 when it is not there.  Not
    // every window manager keeps _NET_CLIENT_LIST_STACKING (xfwm4 does not).
    long StackIndex(xcb_window_t window) {
        const xcb_window_t root = ewmh_.screens[screen_]->root;
        std::vector<xcb_window_t> children;
        for (int depth = 0; depth < 16 && window != XCB_NONE; ++depth) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (tree == nullptr) {
                return -1;
            }
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root) {
                break;
            }
            window = parent;
        }
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (tree == nullptr) {
            return -1;
        }
        const xcb_window_t* first = xcb_query_tree_children(tree);
        const xcb_window_t* last = first + xcb_query_tree_children_length(tree);
        const xcb_window_t* at = std::find(first, last, window);
        const long index = at == last ? -1 : static_cast<long>(at - first);
        std::free(tree);
        return index;
    }
    // WM_CLASS's class part.
    std::string ClassOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr);
        std::string text;
        if (reply != nullptr) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        const std::size_t end = text.find('\0');
        return end == std::string::npos ? std::string()
                                        : text.substr(end + 1, text.find('\0', end + 1) - end - 1);
    }
    // The first window of that class, or none.
    xcb_window_t WindowOfClass(const std::string& className,
                               const std::vector<xcb_window_t>& except = {}) {
        for (const xcb_window_t window : Clients()) {
            if (std::find(except.begin(), except.end(), window) == except.end() &&
                ClassOf(window) == className) {
                return window;
            }
        }
        return XCB_NONE;
    }
    // Whether the window has the property `name`.
    bool HasProperty(xcb_window_t window, const std::string& name) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        if (atom == nullptr) {
            return false;
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr);
        std::free(atom);
        const bool has = reply != nullptr && reply->type != XCB_NONE;
        std::free(reply);
        return has;
    }
    // _NET_STARTUP_ID, "" without one.
    std::string StartupIdOf(xcb_window_t window) {
        static const char kName[] = "_NET_STARTUP_ID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof kName - 1, kName), nullptr);
        if (atom == nullptr) {
            return std::string();
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        std::free(atom);
        std::string text;
        if (reply != nullptr && reply->format == 8) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return text;
    }
    // Whether the window manager shows the window as an icon (WM_STATE).
    bool IsIconic(xcb_window_t window) {
        static const char kName[] = "WM_STATE";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof kName - 1, kName), nullptr);
        if (atom == nullptr) {
            return false;
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom->atom, atom->atom, 0, 1),
            nullptr);
        std::free(atom);
        const bool iconic = reply != nullptr && xcb_get_property_value_length(reply) >= 4 &&
                            *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == 3;
        std::free(reply);
        return iconic;
    }
    void Activate(xcb_window_t window) {
        xcb_ewmh_request_change_active_window(
            &ewmh_, screen_, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
        xcb_flush(connection_);
    }

  private:
    xcb_connection_t* connection_ = nullptr;
    int screen_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ready_ = false;
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_X11DESKTOP_H
