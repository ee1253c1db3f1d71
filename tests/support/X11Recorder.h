// What a desktop's clients say and receive during a launch, seen from a
// client of the test's own: the user's window (a window of its own that
// counts the keys it receives), keys typed through XTest, the active
// window's changes with the server's times, the startup-notification
// messages, the pager requests, and the server's count of clients (XRes).
#ifndef KORVEX_TESTS_SUPPORT_X11RECORDER_H
#define KORVEX_TESTS_SUPPORT_X11RECORDER_H

#include <xcb/xcb.h>

#include <map>
#include <string>
#include <vector>

namespace korvextest {

class X11Recorder {
  public:
    explicit X11Recorder(const std::string& display);
    ~X11Recorder();
    X11Recorder(const X11Recorder&) = delete;
    X11Recorder& operator=(const X11Recorder&) = delete;

    bool Ready() const { return ready_; }

    // Maps the user's window, of the given WM_CLASS, taking the input
    // focus.  Its id.
    xcb_window_t MapUserWindow(const std::string& instance, const std::string& className);

    // Reads what arrived; call it often while keys are typed.
    void Pump();

    // One key (press and release) typed through XTest to whatever window has
    // the keyboard.
    void TypeKey();
    int KeysSent() const { return keysSent_; }
    int KeysReceived() const { return keysReceived_; }

    struct ActiveChange {
        xcb_timestamp_t time;  // the server's, in milliseconds
        xcb_window_t active;
    };
    const std::vector<ActiveChange>& ActiveChanges() const { return changes_; }
    // The longest time in milliseconds that another window than `user` was
    // active after `from` (an index into ActiveChanges), up to `until`.
    long LongestAway(xcb_window_t user, std::size_t from, xcb_timestamp_t until) const;
    xcb_timestamp_t ServerTime();

    // The startup-notification messages, whole ("new: ID=...").
    const std::vector<std::string>& StartupMessages() const { return startup_; }

    // Requests sent as a pager's (source indication 2) to the root.
    int ActivationRequests() const { return activations_; }
    int RestackRequests() const { return restacks_; }

    // The clients the X server has now, this one included.
    int ServerClients();

  private:
    xcb_atom_t Atom(const char* name);
    void Handle(const xcb_generic_event_t* event);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    bool ready_ = false;
    xcb_window_t user_ = XCB_NONE;
    xcb_window_t timeWindow_ = XCB_NONE;
    xcb_atom_t activeAtom_ = XCB_NONE;
    xcb_atom_t restackAtom_ = XCB_NONE;
    xcb_atom_t startupBegin_ = XCB_NONE;
    xcb_atom_t startupMore_ = XCB_NONE;
    xcb_atom_t timeAtom_ = XCB_NONE;
    xcb_keycode_t key_ = 0;
    int keysSent_ = 0;
    int keysReceived_ = 0;
    int activations_ = 0;
    int restacks_ = 0;
    std::vector<ActiveChange> changes_;
    std::vector<std::string> startup_;
    std::map<xcb_window_t, std::string> partial_;  // by sender
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_X11RECORDER_H
