// The desktop through xcb and its EWMH helpers.  Uses xcb, xcb-ewmh and the
// standard library.
#include "Desktop.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "Processes.h"

namespace oxbel {
namespace korvex {
namespace focus {
namespace {

// A property's value as text (up to 1 KiB), empty when the window has none.
std::string TextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                         xcb_atom_t type) {
    // The length is counted in 32-bit units: 256 of them make 1024 bytes.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr);
    std::string text;
    // A missing property comes back with format 0 and a failed request with no reply; both leave
    // the text empty.
    if (reply != nullptr && reply->format == 8) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return text;
}

// The 0 asks the server to create the atom if it does not exist yet, so XCB_NONE means that the
// request failed.
xcb_atom_t Intern(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

}  // namespace

void FreeEvent::operator()(xcb_generic_event_t* event) const {
    std::free(event);
}

std::unique_ptr<Desktop> Desktop::Connect() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<Desktop> desktop(new Desktop(connection, screenNumber));
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &desktop->ewmh_);
    if (cookies == nullptr || xcb_ewmh_init_atoms_replies(&desktop->ewmh_, cookies, nullptr) == 0) {
        return nullptr;
    }
    desktop->ewmhReady_ = true;
    const xcb_window_t root = desktop->ewmh_.screens[screenNumber]->root;
    desktop->root_ = root;
    // A window manager that follows EWMH names its check window on the root.
    xcb_window_t check = XCB_NONE;
    if (xcb_ewmh_get_supporting_wm_check_reply(
            &desktop->ewmh_, xcb_ewmh_get_supporting_wm_check(&desktop->ewmh_, root), &check,
            nullptr) == 0 ||
        check == XCB_NONE) {
        return nullptr;
    }
    desktop->timeAtom_ = Intern(connection, "_KORVEX_FOCUS_TIME");
    desktop->startupIdAtom_ = Intern(connection, "_NET_STARTUP_ID");
    if (desktop->timeAtom_ == XCB_NONE || desktop->startupIdAtom_ == XCB_NONE) {
        return nullptr;
    }
    // An unmapped input-only window: no window manager manages it.
    desktop->timeWindow_ = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, desktop->timeWindow_, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    // The active window, the client lists, and the top-level windows made
    // and restacked.  Selecting substructure notification on the root is
    // open to any client (only redirection is the window manager's).
    const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
    return desktop;
}

Desktop::~Desktop() {
    if (ewmhReady_) {
        xcb_ewmh_connection_wipe(&ewmh_);
    }
    // A round trip first, so that the server has carried out every request
    // (the sequences' "remove:"): a connection closed with events still
    // unread is reset, and the server drops what it had not read yet.
    if (xcb_connection_has_error(connection_) == 0) {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_disconnect(connection_);
}

void Desktop::Seen(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        lastTime_ = reinterpret_cast<const xcb_property_notify_event_t&>(event).time;
    }
}

Event Desktop::NextEvent(bool queuedOnly) {
    if (!kept_.empty()) {
        Event event = std::move(kept_.front());
        kept_.pop_front();
        return event;
    }
    Event event(queuedOnly ? xcb_poll_for_queued_event(connection_)
                           : xcb_poll_for_event(connection_));
    if (event != nullptr) {
        Seen(*event);
    }
    return event;
}

xcb_window_t Desktop::ActiveWindow() {
    xcb_window_t active = XCB_NONE;
    if (xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screenNumber_),
                                         &active, nullptr) == 0) {
        return XCB_NONE;
    }
    return active;
}

std::vector<xcb_window_t> Desktop::Clients() {
    std::vector<xcb_window_t> windows;
    xcb_ewmh_get_windows_reply_t list{};
    if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screenNumber_),
                                       &list, nullptr) != 0) {
        windows.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    return windows;
}

WindowFacts Desktop::Facts(xcb_window_t window) {
    WindowFacts facts;
    uint32_t pid = 0;
    // A window without a pid property keeps the default pidAndAncestors.
    if (xcb_ewmh_get_wm_pid_reply(&ewmh_, xcb_ewmh_get_wm_pid(&ewmh_, window), &pid, nullptr) !=
        0) {
        facts.pidAndAncestors = PidAndAncestors(static_cast<long>(pid));
    }
    facts.startupId = TextProperty(connection_, window, startupIdAtom_, XCB_GET_PROPERTY_TYPE_ANY);
    const std::string wmClass =
        TextProperty(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS holds two strings, each ended by a NUL. For "term\0Term\0", end is 4, the instance
    // is "term", and the rest, "Term\0", is cut at its NUL to "Term". Without any NUL the whole
    // text is the instance and className stays empty.
    const std::size_t end = wmClass.find('\0');
    facts.instance = wmClass.substr(0, end);
    if (end != std::string::npos) {
        facts.className = wmClass.substr(end + 1);
        facts.className = facts.className.substr(0, facts.className.find('\0'));
    }
    return facts;
}

xcb_window_t Desktop::FrameOf(xcb_window_t window) {
    // Window managers nest a client one or two windows deep.
    for (int depth = 0; depth < 8 && window != XCB_NONE; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (tree == nullptr) {
            return XCB_NONE;
        }
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root_) {
            return window;
        }
        window = parent;
    }
    return XCB_NONE;
}

std::vector<xcb_window_t> Desktop::StackingOrder() {
    std::vector<xcb_window_t> order;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (tree != nullptr) {
        const xcb_window_t* first = xcb_query_tree_children(tree);
        order.assign(first, first + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return order;
}

xcb_timestamp_t Desktop::ServerTime() {
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, timeWindow_, timeAtom_, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection_);
    while (xcb_generic_event_t* raw = xcb_wait_for_event(connection_)) {
        Event event(raw);
        Seen(*event);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->window == timeWindow_ && notify->atom == timeAtom_) {
                return notify->time;
            }
        }
        kept_.push_back(std::move(event));
    }
    return XCB_CURRENT_TIME;
}

// This only sends a message: the window manager decides whether to act, and nothing here waits for
// the outcome. The time lets it compare this request with the user's latest activity, and active
// names the window that is active at present.
void Desktop::Activate(xcb_window_t window, xcb_timestamp_t time, xcb_window_t active) {
    xcb_ewmh_request_change_active_window(&ewmh_, screenNumber_, window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, time, active);
    xcb_flush(connection_);
}

void Desktop::StackBelow(xcb_window_t restacked, xcb_window_t sibling) {
    xcb_ewmh_request_restack_window(&ewmh_, screenNumber_, restacked, sibling,
                                    XCB_STACK_MODE_BELOW);
    // No reply is read that would push the request out, so it is flushed explicitly.
    xcb_flush(connection_);
}

void Desktop::WatchFocus(xcb_window_t window, bool properties) {
    const uint32_t events =
        static_cast<uint32_t>(XCB_EVENT_MASK_FOCUS_CHANGE) |
        (properties ? static_cast<uint32_t>(XCB_EVENT_MASK_PROPERTY_CHANGE) : 0U);
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
}

xcb_window_t Desktop::InputFocus() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const xcb_window_t focus = reply != nullptr ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

void Desktop::GiveInputFocus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void Desktop::WatchProperties(xcb_window_t window, bool watch) {
    const uint32_t events = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE : 0;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
}

void Desktop::SetNoUserTime(xcb_window_t window) {
    const uint32_t none = 0;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, ewmh_._NET_WM_USER_TIME,
                        XCB_ATOM_CARDINAL, 32, 1, &none);
    xcb_flush(connection_);
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
