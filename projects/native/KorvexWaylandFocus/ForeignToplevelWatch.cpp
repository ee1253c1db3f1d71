// The watch over wlroots' foreign toplevels.
#include "ForeignToplevelWatch.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "Launch.h"
#include "Processes.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace oxbel {
namespace korvex {
namespace wayland_focus {

using Toplevel = ForeignToplevelWatch::Toplevel;

// Keeps the toplevel that was active before a launch focused, over a Wayland connection of its
// own. The listener functions here get the watch, or one of its Toplevel records, as user data and
// store what the compositor's events tell; Done then acts on each finished batch of changes. Start
// has to succeed before the program is launched, since a toplevel announced later counts as the
// launch's. Run then pumps events through Dispatch until the focus has settled.
struct ForeignToplevelListeners {
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* watch = static_cast<ForeignToplevelWatch*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && watch->seat_ == nullptr) {
            watch->seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
                   watch->manager_ == nullptr) {
            // Binding above the advertised version is a protocol error, so an offer of 2 binds 2,
            // while an offer of 4 binds 3, the highest this listener is set up for.
            watch->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                                 std::min<std::uint32_t>(version, 3)));
            zwlr_foreign_toplevel_manager_v1_add_listener(watch->manager_, &kManager, watch);
        }
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                            zwlr_foreign_toplevel_handle_v1* handle) {
        auto* watch = static_cast<ForeignToplevelWatch*>(data);
        // Held by unique_ptr so that the address given to the listener, and perhaps kept in user_,
        // stays valid when the vector grows. Until Start sets started_, known becomes true.
        watch->toplevels_.push_back(
            std::make_unique<Toplevel>(Toplevel{watch, handle, !watch->started_}));
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle,
                                                     watch->toplevels_.back().get());
    }
    static void Finished(void*, zwlr_foreign_toplevel_manager_v1*) {}

    static void Title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void AppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void Output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto* toplevel = static_cast<Toplevel*>(data);
        // The array lists the complete set of states, so a missing entry means no longer
        // activated. The value takes effect only with Done.
        toplevel->pendingActivated = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof *state; ++i) {
            if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) {
                toplevel->pendingActivated = true;
            }
        }
    }
    static void Done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->watch->Done(*toplevel);
    }
    static void Closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        // The record stays until the destructor, which destroys its handle. Clearing user_ keeps
        // Done from activating a window that is gone.
        toplevel->closed = true;
        if (toplevel->watch->user_ == toplevel) {
            toplevel->watch->user_ = nullptr;
        }
    }
    static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager = {NewToplevel, Finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle = {
        Title, AppId, Output, Output, State, Done, Closed, Parent};
};

namespace {

// Writes to the flag on Roundtrip's stack, so after a Roundtrip that gave up the display must not
// be dispatched again; Start drops the watch then.
void Synced(void* data, wl_callback* callback, std::uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

constexpr wl_callback_listener kSync = {Synced};

}  // namespace

std::unique_ptr<ForeignToplevelWatch> ForeignToplevelWatch::Start(const Deadline& deadline) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ForeignToplevelWatch> watch(new ForeignToplevelWatch(display));
    watch->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(watch->registry_, &ForeignToplevelListeners::kRegistry, watch.get());
    // The globals, then the toplevels, then their states.
    if (!watch->Roundtrip(deadline) || watch->manager_ == nullptr || watch->seat_ == nullptr ||
        !watch->Roundtrip(deadline) || !watch->Roundtrip(deadline)) {
        return nullptr;
    }
    // With several activated the last one wins; with none user_ stays null and Done only notes new
    // toplevels.
    for (const auto& toplevel : watch->toplevels_) {
        if (toplevel->activated && !toplevel->closed) {
            watch->user_ = toplevel.get();
        }
    }
    watch->started_ = true;
    return watch;
}

ForeignToplevelWatch::~ForeignToplevelWatch() {
    for (const auto& toplevel : toplevels_) {
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    }
    if (manager_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

// A batch without a state change leaves pendingActivated as it was, so a new toplevel that only
// changes its title is still corrected while it is activated.
void ForeignToplevelWatch::Done(Toplevel& toplevel) {
    toplevel.activated = toplevel.pendingActivated;
    if (toplevel.known || toplevel.closed) {
        return;
    }
    found_ = true;
    if (toplevel.activated && user_ != nullptr) {
        zwlr_foreign_toplevel_handle_v1_activate(user_->handle, seat_);
        wl_display_flush(display_);
        ++corrections_;
    }
}

bool ForeignToplevelWatch::Dispatch(int milliseconds) {
    // libwayland grants a read only when the queue is empty, so events already queued are
    // dispatched first. A granted read must end in a read or a cancel.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            return false;
        }
    }
    wl_display_flush(display_);
    pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
    // A negative time would make poll wait without end. A timeout or a signal only cancels the
    // read and is no failure.
    if (poll(&ready, 1, std::max(milliseconds, 0)) > 0) {
        if (wl_display_read_events(display_) < 0) {
            return false;
        }
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

bool ForeignToplevelWatch::Roundtrip(const Deadline& deadline) {
    bool synced = false;
    // The compositor handles requests in order, so once the sync is answered the events caused by
    // earlier requests have been dispatched too.
    wl_callback_add_listener(wl_display_sync(display_), &kSync, &synced);
    while (!synced && !deadline.Passed()) {
        if (!Dispatch(deadline.MillisecondsLeft())) {
            return false;
        }
    }
    return synced;
}

void ForeignToplevelWatch::Run(long launchPid) {
    using std::chrono::milliseconds;
    const Deadline whole{milliseconds(kWatchMilliseconds)};
    std::optional<Deadline> settled;
    int seen = 0;
    while (!whole.Passed() && !(settled && settled->Passed())) {
        if (!Dispatch(kTickMilliseconds)) {
            return;
        }
        // The settle time starts with the first new toplevel and starts over with each correction:
        // found at 2000 ms it ends at 3500 ms, but a correction at 3000 ms moves that to 4500 ms.
        // The whole watch still ends at 15000 ms.
        if (found_ && (!settled || corrections_ != seen)) {
            seen = corrections_;
            settled.emplace(milliseconds(kSettleMilliseconds));
        }
        if (!found_ && focus::HasEnded(launchPid)) {
            return;
        }
    }
}

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel
