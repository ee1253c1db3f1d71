// The event loop: poll on the X connection, the rendezvous and the programs'
// pidfds, with deadlines on the monotonic clock; the state is read again
// after each batch of events, since a request's effect shows there however
// the window manager got to it.  Uses xcb, POSIX poll and the standard
// library.
#include "Session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "StartupSequence.h"

namespace oxbel {
namespace korvex {
namespace focus {
namespace {

using namespace std::chrono_literals;

// A launch's bound past its start (its watch ends sooner): the watchdog ends
// the helper then whatever the server does.
constexpr auto kLaunchBound = 20s;
// How long an announcement may take before the programs are let go.
constexpr auto kAnnounceBound = 1s;
// The keyboard given back without the window manager, per launch.
constexpr int kFocusGivenPerLaunch = 16;

long Index(const std::vector<xcb_window_t>& windows, xcb_window_t window) {
    const auto at = std::find(windows.begin(), windows.end(), window);
    return at == windows.end() ? -1 : static_cast<long>(at - windows.begin());
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Session::Session(Desktop& desktop, int listener, Watchdog& watchdog)
    : desktop_(desktop), listener_(listener), watchdog_(watchdog) {}

Session::~Session() {
    if (listener_ >= 0) {
        close(listener_);
    }
}

void Session::Add(const LaunchRequest& request) {
    const Clock::time_point bound = std::max(watchdog_.Deadline(), Clock::now() + kLaunchBound);
    // A server that stops answering now lets the program go within the
    // announcement's bound (the watchdog ends the helper, closing the hold).
    watchdog_.Arm(Clock::now() + kAnnounceBound);
    // The user's window: the active one, unless a launch's; a window manager
    // may name one of its own for a moment (fluxbox), which is no client:
    // the window with the keyboard then.
    const std::vector<xcb_window_t> clients = desktop_.Clients();
    xcb_window_t active = desktop_.ActiveWindow();
    if (Index(clients, active) < 0) {
        active = desktop_.InputFocus();
    }
    if (Index(clients, active) >= 0 && OwnerOf(active) == nullptr && !IsBackground(active)) {
        SetUser(active);
    }
    const xcb_timestamp_t now = request.focus ? desktop_.ServerTime() : 0;
    Launch launch;
    launch.pid = request.pid;
    launch.wmClass = request.wmClass;
    auto sequence = std::make_unique<StartupSequence>(
        desktop_.Connection(), desktop_.ScreenNumber(), request.name, request.wmClass, now);
    launch.startupId = sequence->Id();
    WriteAll(request.hold, "DESKTOP_STARTUP_ID=" + launch.startupId);
    close(request.hold);
    watchdog_.Arm(bound);
    maxFocusGiven_ += kFocusGivenPerLaunch;
    watches_.push_back(std::make_unique<Watch>(request.focus, std::move(launch),
                                               std::move(sequence), clients, Clock::now()));
}

void Session::Run() {
    while (!watches_.empty() && !desktop_.Broken()) {
        while (Event event = desktop_.NextEvent()) {
            Handle(*event);
        }
        Update();
        const Clock::time_point now = Clock::now();
        watches_.erase(
            std::remove_if(watches_.begin(), watches_.end(),
                           [&](const std::unique_ptr<Watch>& watch) { return watch->Over(now); }),
            watches_.end());
        if (watches_.empty()) {
            break;
        }
        xcb_flush(desktop_.Connection());
        // Replies read while updating may have brought events along.
        if (Event event = desktop_.NextEvent(true)) {
            Handle(*event);
            continue;
        }
        Clock::time_point due = Clock::time_point::max();
        std::vector<pollfd> ready = {{xcb_get_file_descriptor(desktop_.Connection()), POLLIN, 0}};
        if (listener_ >= 0) {
            ready.push_back({listener_, POLLIN, 0});
        }
        const std::size_t programs = ready.size();
        std::vector<Watch*> polled;
        for (const auto& watch : watches_) {
            due = std::min(due, watch->NextDue(now));
            if (watch->EndedAt()) {
                continue;
            }
            if (watch->ProgramDescriptor() >= 0) {
                ready.push_back({watch->ProgramDescriptor(), POLLIN, 0});
                polled.push_back(watch.get());
            } else {
                due =
                    std::min(due, now + std::chrono::milliseconds(100));  // no pidfd: look in /proc
            }
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                          std::chrono::milliseconds(1);
        const int n = poll(
            ready.data(), ready.size(),
            static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60000)));
        if (n < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = programs; i < ready.size(); ++i) {
            if (ready[i].revents != 0) {
                polled[i - programs]->ProgramEnded();
            }
        }
        for (const auto& watch : watches_) {
            if (watch->ProgramDescriptor() < 0) {
                watch->ProgramEnded();
            }
        }
        if (listener_ >= 0 && (ready[1].revents & POLLIN) != 0) {
            // Each pending launch at once: its program waits for this.
            while (std::optional<LaunchRequest> request = Take(listener_)) {
                Add(*request);
            }
        }
    }
    // Later helpers claim the display anew from here on; one that connected
    // before this is reset and claims it too.
    if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
    }
}

void Session::Handle(const xcb_generic_event_t& event) {
    const uint8_t type = event.response_type & 0x7F;
    if (type == XCB_CREATE_NOTIFY) {
        const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        const bool withoutFocus = std::any_of(watches_.begin(), watches_.end(),
                                              [](const auto& watch) { return !watch->Focus(); });
        if (created.parent == desktop_.Root() && !created.override_redirect && withoutFocus &&
            unmapped_.size() < 256) {
            unmapped_.insert(created.window);
            desktop_.WatchProperties(created.window, true);
            Prevent(created.window);
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window != desktop_.Root() && unmapped_.count(notify.window) != 0 &&
            (notify.atom == XCB_ATOM_WM_CLASS || notify.atom == desktop_.PidAtom() ||
             notify.atom == desktop_.StartupIdAtom())) {
            Prevent(notify.window);
        }
    } else if (type == XCB_FOCUS_IN) {
        const auto& in = reinterpret_cast<const xcb_focus_in_event_t&>(event);
        if (prevented_.count(in.event) != 0 && in.mode == XCB_NOTIFY_MODE_NORMAL &&
            in.detail != XCB_NOTIFY_DETAIL_POINTER && user_ != XCB_NONE) {
            TakeBack(in.event);
        }
    } else if (type == XCB_FOCUS_OUT) {
        const auto& out = reinterpret_cast<const xcb_focus_out_event_t&>(event);
        if (out.event == user_ && out.mode == XCB_NOTIFY_MODE_NORMAL &&
            out.detail != XCB_NOTIFY_DETAIL_INFERIOR) {
            FocusLeftUser();
        }
    } else if (type == XCB_MAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
        // Mapped: too late for the user time, and the client list tells the rest.
        const xcb_window_t window =
            type == XCB_MAP_NOTIFY
                ? reinterpret_cast<const xcb_map_notify_event_t&>(event).window
                : reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        if (unmapped_.erase(window) != 0 && type == XCB_MAP_NOTIFY) {
            desktop_.WatchProperties(window, false);
        }
    }
}

void Session::SetUser(xcb_window_t window) {
    user_ = window;
    if (window != XCB_NONE) {
        users_.insert(window);
    }
    if (window != XCB_NONE && window != focusWatched_) {
        desktop_.WatchFocus(window);
        focusWatched_ = window;
    }
}

// The keyboard left the user's window, before the window manager says which
// window it made active: given back at once when a launch without focus has
// it, so that no key typed meanwhile goes there.
void Session::FocusLeftUser() {
    const xcb_window_t focus = desktop_.InputFocus();
    if (focus != user_ && (prevented_.count(focus) != 0 || IsBackground(focus) ||
                           (OwnerOf(focus) != nullptr && !OwnerOf(focus)->Focus()))) {
        TakeBack(focus);
    }
}

// The keyboard and the activation back to the user's window, counted
// against a launch without focus still watched.
void Session::TakeBack(xcb_window_t thief) {
    // The keyboard at once, whatever the window manager still does (icewm
    // takes its time over a pager's request); the request when it is due.
    if (focusGiven_ < maxFocusGiven_) {
        ++focusGiven_;
        desktop_.GiveInputFocus(user_);
    }
    const Clock::time_point now = Clock::now();
    for (const auto& watch : watches_) {
        if (!watch->Focus() && watch->MayActivate(thief, now)) {
            desktop_.Activate(user_, desktop_.LastTime(), thief);
            watch->Activated(thief, now);
            return;
        }
    }
}

// Before the window manager maps it: a window of a launch without focus
// says that no user action asked for it.
void Session::Prevent(xcb_window_t window) {
    const WindowFacts facts = desktop_.Facts(window);
    for (const auto& watch : watches_) {
        if (!watch->Focus() && !watch->Known(window) && IsLaunchWindow(facts, watch->Of())) {
            desktop_.SetNoUserTime(window);
            desktop_.WatchFocus(window);
            unmapped_.erase(window);
            if (prevented_.size() > 1024) {
                prevented_.clear();
            }
            prevented_.insert(window);
            return;
        }
    }
}

const WindowFacts& Session::FactsOf(xcb_window_t window) {
    auto at = facts_.find(window);
    if (at == facts_.end()) {
        at = facts_.emplace(window, desktop_.Facts(window)).first;
    }
    return at->second;
}

// The launch whose window this is, if any: the one that took it, else one
// it matches (an application already running may show an older window of
// its class).  Never the user's window.
Watch* Session::OwnerOf(xcb_window_t window) {
    if (window == XCB_NONE || window == user_ || users_.count(window) != 0) {
        return nullptr;
    }
    for (const auto& watch : watches_) {
        if (watch->Window() == window) {
            return watch.get();
        }
    }
    const auto taken = launched_.find(window);
    for (const auto& watch : watches_) {
        if (taken != launched_.end() ? watch->Focus() == taken->second
                                     : IsLaunchWindow(FactsOf(window), watch->Of())) {
            return watch.get();
        }
    }
    return nullptr;
}

bool Session::IsBackground(xcb_window_t window) const {
    const auto taken = launched_.find(window);
    return taken != launched_.end() && !taken->second;
}

// A window newly managed goes to the launch it matches best: its process,
// then its startup identifier, then its class (the earliest launch still
// without a window), so that launches of one program each get their own.
void Session::Assign(xcb_window_t window, Clock::time_point now) {
    const WindowFacts& facts = FactsOf(window);
    Watch* best = nullptr;
    int bestRank = 0;
    for (const auto& watch : watches_) {
        if (watch->Known(window) || window == user_) {
            continue;
        }
        const Launch& launch = watch->Of();
        int rank = 0;
        if (std::find(facts.pidAndAncestors.begin(), facts.pidAndAncestors.end(), launch.pid) !=
            facts.pidAndAncestors.end()) {
            rank = 3;
        } else if (!launch.startupId.empty() && facts.startupId == launch.startupId) {
            rank = 2;
        } else if (IsLaunchWindow(facts, launch) &&
                   (watch->Window() == XCB_NONE || watch->Provisional())) {
            rank = 1;
        }
        if (rank > bestRank) {
            best = watch.get();
            bestRank = rank;
        }
    }
    if (best != nullptr) {
        best->Found(window, now);
        launched_[window] = best->Focus();
    }
}

void Session::Update() {
    const Clock::time_point now = Clock::now();
    const std::vector<xcb_window_t> clients = desktop_.Clients();
    const xcb_window_t active = desktop_.ActiveWindow();
    // Facts of windows no longer managed go: their ids may be used again.
    for (auto at = facts_.begin(); at != facts_.end();) {
        at = Index(clients, at->first) < 0 ? facts_.erase(at) : std::next(at);
    }
    for (auto at = launched_.begin(); at != launched_.end();) {
        at = Index(clients, at->first) < 0 ? launched_.erase(at) : std::next(at);
    }
    for (auto at = users_.begin(); at != users_.end();) {
        at = Index(clients, *at) < 0 ? users_.erase(at) : std::next(at);
    }
    for (const xcb_window_t window : clients) {
        if (!std::all_of(watches_.begin(), watches_.end(),
                         [&](const auto& watch) { return watch->Known(window); })) {
            Assign(window, now);
            for (const auto& watch : watches_) {
                watch->Know(window);
            }
        }
    }
    for (const auto& watch : watches_) {
        // An application already running that only showed its window: the
        // topmost of its class, once the program ended without one.
        if (watch->Window() == XCB_NONE && watch->Focus() && watch->ProgramEnded() &&
            now >= *watch->EndedAt() + Watch::kRunningAfterEnd) {
            for (auto window = clients.rbegin(); window != clients.rend(); ++window) {
                if (*window != user_ && IsLaunchWindow(FactsOf(*window), watch->Of())) {
                    watch->Found(*window, now, true);
                    break;
                }
            }
        }
    }
    if (active != XCB_NONE && active != lastActive_) {
        Watch* owner = OwnerOf(active);
        if (owner != nullptr && owner->Window() == XCB_NONE) {
            owner->Found(active, now);
            launched_[active] = owner->Focus();
        }
        // The user (or another program) chose a window, or a launch that
        // asked for the focus got it: that is the window to keep from now.
        if ((owner == nullptr && !IsBackground(active)) || (owner != nullptr && owner->Focus())) {
            SetUser(active);
        }
    }
    lastActive_ = active;
    CorrectWithoutFocus(active, clients);
    for (const auto& watch : watches_) {
        if (watch->Focus() && watch->Window() != XCB_NONE) {
            CorrectWithFocus(*watch, active);
        }
    }
}

// The user's window taken back at once from any launch's window that took
// the focus; then each launch's window that is above it put below it.
void Session::CorrectWithoutFocus(xcb_window_t active, const std::vector<xcb_window_t>& clients) {
    if (user_ == XCB_NONE || Index(clients, user_) < 0) {
        return;
    }
    const Clock::time_point now = Clock::now();
    Watch* thief = active != user_ ? OwnerOf(active) : nullptr;
    if (thief != nullptr && !thief->Focus() && thief->MayActivate(active, now)) {
        // A steal is answered with the time of the event that told of it; a
        // retry with the current time, which a window manager honours over
        // its own later focus changes.
        desktop_.GiveInputFocus(user_);
        desktop_.Activate(
            user_, thief->ActivatedFrom() == active ? desktop_.ServerTime() : desktop_.LastTime(),
            active);
        thief->Activated(active, now);
    }
    std::vector<xcb_window_t> order;
    xcb_window_t userFrame = XCB_NONE;
    for (const auto& watch : watches_) {
        if (watch->Focus() || watch->Window() == XCB_NONE || Index(clients, watch->Window()) < 0) {
            continue;
        }
        if (order.empty()) {
            order = desktop_.StackingOrder();
            userFrame = desktop_.FrameOf(user_);
        }
        const xcb_window_t frame = desktop_.FrameOf(watch->Window());
        if (frame != XCB_NONE && userFrame != XCB_NONE &&
            Index(order, frame) > Index(order, userFrame) && watch->MayRestack(order, now)) {
            if (watch->Restacks() == 0) {
                desktop_.StackBelow(watch->Window(), user_);
            } else {
                // Not every window manager restacks for a pager (xfwm4):
                // asking for the user's window raises it.
                desktop_.Activate(user_, desktop_.ServerTime(), active);
            }
            watch->Restacked(order, now);
        }
    }
}

// A launch with focus: its window asked for while another is active.
void Session::CorrectWithFocus(Watch& watch, xcb_window_t active) {
    const Clock::time_point now = Clock::now();
    if (active != watch.Window() && watch.MayActivate(active, now)) {
        desktop_.Activate(watch.Window(), desktop_.ServerTime(), active);
        watch.Activated(active, now);
    }
}

}  // namespace focus
}  // namespace korvex
}  // namespace oxbel
