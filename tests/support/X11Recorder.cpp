// The recorder's connection selects property changes and substructure
// notification on the root (the active window, the startup messages sent
// with PropertyChangeMask, the client messages sent to the window manager)
// and key presses on its own window.
#include "X11Recorder.h"

#include <xcb/res.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvextest {

X11Recorder::X11Recorder(const std::string& display) {
    int screen = 0;
    connection_ = xcb_connect(display.c_str(), &screen);
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    activeAtom_ = Atom("_NET_ACTIVE_WINDOW");
    restackAtom_ = Atom("_NET_RESTACK_WINDOW");
    startupBegin_ = Atom("_NET_STARTUP_INFO_BEGIN");
    startupMore_ = Atom("_NET_STARTUP_INFO");
    timeAtom_ = Atom("_KORVEX_RECORDER_TIME");
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    timeWindow_ = xcb_generate_id(connection_);
    const uint32_t timeEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, timeWindow_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &timeEvents);
    // The keycode of "a", a key no window manager binds alone.
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                 static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    if (mapping != nullptr) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int count = xcb_get_keyboard_mapping_keysyms_length(mapping);
        for (int i = 0; i < count && key_ == 0; ++i) {
            if (syms[i] == 'a') {
                key_ = static_cast<xcb_keycode_t>(setup->min_keycode +
                                                  i / mapping->keysyms_per_keycode);
            }
        }
        std::free(mapping);
    }
    xcb_flush(connection_);
    ready_ = key_ != 0;
}

X11Recorder::~X11Recorder() {
    xcb_disconnect(connection_);
}

xcb_atom_t X11Recorder::Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

xcb_window_t X11Recorder::MapUserWindow(const std::string& instance, const std::string& className) {
    user_ = xcb_generate_id(connection_);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    const uint32_t values[] = {screens.data->white_pixel,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, user_, root_, 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string wmClass = instance + '\0' + className + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, user_, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(wmClass.size()), wmClass.data());
    static const char kName[] = "The user's window";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, user_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof kName - 1, kName);
    // WM_HINTS: the input hint set, so the window manager gives it the focus.
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, user_, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_map_window(connection_, user_);
    xcb_flush(connection_);
    return user_;
}

void X11Recorder::Pump() {
    xcb_flush(connection_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Handle(event);
        std::free(event);
    }
}

void X11Recorder::Handle(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
        if (reinterpret_cast<const xcb_key_press_event_t*>(event)->event == user_) {
            ++keysReceived_;
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == root_ && notify->atom == activeAtom_) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            xcb_window_t active = XCB_NONE;
            if (reply != nullptr && xcb_get_property_value_length(reply) >= 4) {
                active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            }
            std::free(reply);
            if (changes_.empty() || changes_.back().active != active) {
                changes_.push_back({notify->time, active});
            }
        }
    } else if (type == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == startupBegin_ || message->type == startupMore_) {
            std::string& text = partial_[message->window];
            if (message->type == startupBegin_) {
                text.clear();
            }
            const char* data = reinterpret_cast<const char*>(message->data.data8);
            const std::size_t length = strnlen(data, 20);
            text.append(data, length);
            if (length < 20) {
                startup_.push_back(text);
                partial_.erase(message->window);
            }
        } else if (message->format == 32 && message->data.data32[0] == 2 &&
                   message->type == activeAtom_) {
            ++activations_;
        } else if (message->format == 32 && message->data.data32[0] == 2 &&
                   message->type == restackAtom_) {
            ++restacks_;
        }
    }
}

void X11Recorder::TypeKey() {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, key_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, key_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
    ++keysSent_;
}

xcb_timestamp_t X11Recorder::ServerTime() {
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, timeWindow_, timeAtom_, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_get_input_focus_reply_t* sync =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    std::free(sync);
    // The notification came before the reply: find it among the queued.
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    std::vector<xcb_generic_event_t*> others;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify->window == timeWindow_) {
            time = notify->time;
            std::free(event);
        } else {
            others.push_back(event);
        }
    }
    for (xcb_generic_event_t* event : others) {
        Handle(event);
        std::free(event);
    }
    return time;
}

long X11Recorder::LongestAway(xcb_window_t user, std::size_t from, xcb_timestamp_t until) const {
    long longest = 0;
    for (std::size_t i = from; i < changes_.size(); ++i) {
        if (changes_[i].active == user) {
            continue;
        }
        const xcb_timestamp_t end = i + 1 < changes_.size() ? changes_[i + 1].time : until;
        longest = std::max(longest, static_cast<long>(end - changes_[i].time));
    }
    return longest;
}

int X11Recorder::ServerClients() {
    xcb_res_query_clients_reply_t* reply =
        xcb_res_query_clients_reply(connection_, xcb_res_query_clients(connection_), nullptr);
    const int clients = reply != nullptr ? static_cast<int>(reply->num_clients) : -1;
    std::free(reply);
    return clients;
}

}  // namespace korvextest
