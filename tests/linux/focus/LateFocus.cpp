// A program that takes the keyboard focus late: it maps a window of class
// KorvexLate and, 1.1 s later, as if the user had just acted in it, sets its
// user time to the server's current time, asks the window manager to
// activate it and gives itself the input focus, as programs that raise a
// window once they have loaded do; then it sets _KORVEX_LATE_FOCUSED on its
// window, and waits until it is killed.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t background = screen->white_pixel;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      &background);
    static const char kClass[] = "korvex-late\0KorvexLate";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The server's time now, from a property change on the window: the time
    // of a user action that asked for it, as far as the window manager can
    // tell.
    static const char kUserTime[] = "_NET_WM_USER_TIME";
    static const char kActive[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* userTime = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kUserTime - 1, kUserTime), nullptr);
    xcb_intern_atom_reply_t* active = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kActive - 1, kActive), nullptr);
    if (userTime == nullptr || active == nullptr) {
        return 1;
    }
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool found = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        if (found) {
            now = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        }
        std::free(event);
        if (found) {
            break;
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, userTime->atom,
                        XCB_ATOM_CARDINAL, 32, 1, &now);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active->atom;
    message.data.data32[0] = 1;  // an application's request
    message.data.data32[1] = now;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, now);
    // Done, for the test to see: _KORVEX_LATE_FOCUSED on the window.
    static const char kDone[] = "_KORVEX_LATE_FOCUSED";
    xcb_intern_atom_reply_t* done = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kDone - 1, kDone), nullptr);
    if (done != nullptr) {
        const uint32_t one = 1;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, done->atom,
                            XCB_ATOM_CARDINAL, 32, 1, &one);
        std::free(done);
    }
    xcb_flush(connection);
    std::free(userTime);
    std::free(active);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
}
