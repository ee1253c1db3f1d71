// The watch over sway's window events.
#include "SwayWatch.h"

#include <chrono>

#include "Launch.h"
#include "Processes.h"
#include "SwayTree.h"

namespace oxbel {
namespace korvex {
namespace wayland_focus {

using std::chrono::milliseconds;

std::unique_ptr<SwayWatch> SwayWatch::Start(const std::string& socket, const Deadline& deadline) {
    std::unique_ptr<SwayIpc> ipc = SwayIpc::Connect(socket);
    if (ipc == nullptr) {
        return nullptr;
    }
    // Subscribed first, so that no window mapped after the tree is missed.
    const std::optional<std::string> subscribed =
        ipc->Ask(SwayIpc::kSubscribe, R"(["window"])", deadline);
    // Window events that arrive while this reply is awaited are set aside by Ask, and Run receives
    // them later.
    const std::optional<std::string> tree = ipc->Ask(SwayIpc::kGetTree, "", deadline);
    if (!subscribed || subscribed->find("true") == std::string::npos || !tree) {
        return nullptr;
    }
    // The remembered window may be none, as on an empty workspace; Run then still watches but
    // focuses nothing.
    return std::unique_ptr<SwayWatch>(new SwayWatch(std::move(ipc), FocusedWindow(*tree)));
}

void SwayWatch::Run(long launchPid) {
    const Deadline whole{milliseconds(kWatchMilliseconds)};
    // Empty until the launch shows its first window; from then on it, too, can end the loop.
    std::optional<Deadline> settled;
    while (!whole.Passed() && !(settled && settled->Passed())) {
        const std::optional<SwayIpc::Message> message =
            ipc_->Receive(Deadline(milliseconds(kTickMilliseconds)));
        if (!message) {
            // The program's end counts only before a window came; afterwards the settle time
            // decides.
            if (ipc_->Failed() || (!settled && focus::HasEnded(launchPid))) {
                return;
            }
            continue;
        }
        if (message->type != SwayIpc::kWindowEvent) {
            continue;  // a command's reply
        }
        const std::optional<WindowEvent> event = ParseWindowEvent(message->payload);
        if (!event) {
            continue;
        }
        // Tested before the process filter below, which would drop this event when the window
        // belongs to another program. Forgetting the id keeps later rounds from focusing a closed
        // container.
        if (event->change == "close" && event->id == remembered_) {
            remembered_.reset();
        }
        // When the remembered window lies outside the launch, the focus event caused by refocusing
        // it stops here and does not extend the settle time.
        if ((event->change != "new" && event->change != "focus") ||
            !IsLaunchProcess(launchPid, event->pid)) {
            continue;
        }
        // Each matching event starts the settle time anew, so a second window of the launch
        // prolongs the watch, up to the overall limit.
        settled.emplace(milliseconds(kSettleMilliseconds));
        if (remembered_) {
            // Not waited for: the next event or tick reads the reply.
            ipc_->Send(SwayIpc::kRunCommand, "[con_id=" + std::to_string(*remembered_) + "] focus",
                       Deadline(milliseconds(kTickMilliseconds)));
        }
    }
}

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel
