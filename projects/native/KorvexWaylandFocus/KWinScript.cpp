// The KWin script and its calls over the session bus.
#include "KWinScript.h"

#include <stdlib.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>

#include "Launch.h"
#include "Processes.h"

namespace oxbel {
namespace korvex {
namespace wayland_focus {

namespace {

// Has KWin itself give the focus back, through a script that this helper writes to a file, loads
// and runs over the session bus. Start opens the bus and calls Load, then waits for the script's
// "Ready"; Run follows its "Found" and "Corrected" calls, and the destructor unloads it and
// removes the file. Bus traffic is processed in Wait, also while Call waits for a reply, so the
// flags that the handler sets can change during each of these waits.
constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kScripting = "org.kde.kwin.Scripting";
// The generated script and the handler in Load both use this name; calls under another interface
// are not recognised.
constexpr const char* kHelperInterface = "org.oxbel.Korvex.WaylandFocus";

// A passed deadline gives 1000 instead of 0, and 250 ms left give 250000.
std::uint64_t Microseconds(const Deadline& deadline) {
    // sd-bus takes 0 as its default of 25 s.
    return static_cast<std::uint64_t>(std::max(deadline.MillisecondsLeft(), 1)) * 1000u;
}

// A number as a script's callDBus sends one (a JavaScript number may arrive
// as a double or as an integer type).
std::optional<long> ReadNumber(sd_bus_message* message) {
    char type = 0;
    if (sd_bus_message_peek_type(message, &type, nullptr) <= 0) {
        return std::nullopt;
    }
    switch (type) {
        case 'i': {
            std::int32_t value = 0;
            return sd_bus_message_read_basic(message, type, &value) > 0 ? std::optional<long>(value)
                                                                        : std::nullopt;
        }
        case 'u': {
            std::uint32_t value = 0;
            return sd_bus_message_read_basic(message, type, &value) > 0
                       ? std::optional<long>(static_cast<long>(value))
                       : std::nullopt;
        }
        case 'x': {
            std::int64_t value = 0;
            return sd_bus_message_read_basic(message, type, &value) > 0
                       ? std::optional<long>(static_cast<long>(value))
                       : std::nullopt;
        }
        case 'd': {
            double value = 0;
            // The negated comparison also rejects NaN, and the upper bound keeps the cast in
            // range. A fraction is cut off, so 1234.0 and 1234.5 both give 1234.
            if (sd_bus_message_read_basic(message, type, &value) <= 0 || !(value > 0) ||
                value > 4194304.0) {
                return std::nullopt;
            }
            return static_cast<long>(value);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

// The script remembers the window active when it starts and connects its signals before it tells
// "Ready". For launch pid 500, a window of pid 500 is corrected at once, while one of pid 512
// first needs a yes from "IsLaunch". That answer comes later, so correct() looks again whether the
// window is still the active one. Activating the user's window calls keep() again, which returns
// at once for it, so no loop arises. The bus name goes in unescaped and must hold no quotes or
// backslashes.
std::string KeepFocusScript(long launchPid, const std::string& helperBusName) {
    // KWin 5's script API: workspace.activeClient, clientAdded/Activated.
    return "(function () {\n"
           "    var pid = " +
           std::to_string(launchPid) +
           ";\n"
           "    var helper = \"" +
           helperBusName +
           "\";\n"
           "    var user = workspace.activeClient;\n"
           "    function tell(what) {\n"
           "        callDBus(helper, \"/\", \"" +
           kHelperInterface +
           "\", what);\n"
           "    }\n"
           "    function correct(client) {\n"
           "        tell(\"Found\");\n"
           "        if (user && workspace.activeClient === client) {\n"
           "            workspace.activeClient = user;\n"
           "            tell(\"Corrected\");\n"
           "        }\n"
           "    }\n"
           // The program's own windows at once; a descendant's once the
           // helper, which can read /proc, says so.
           "    function keep(client) {\n"
           "        if (!client || client === user || !(client.pid > 0)) {\n"
           "            return;\n"
           "        }\n"
           "        if (client.pid === pid) {\n"
           "            correct(client);\n"
           "            return;\n"
           "        }\n"
           "        callDBus(helper, \"/\", \"" +
           kHelperInterface +
           "\", \"IsLaunch\", client.pid, function (yes) {\n"
           "            if (yes) {\n"
           "                correct(client);\n"
           "            }\n"
           "        });\n"
           "    }\n"
           "    workspace.clientAdded.connect(keep);\n"
           "    workspace.clientActivated.connect(keep);\n"
           "    workspace.clientRemoved.connect(function (client) {\n"
           "        if (client === user) {\n"
           "            user = null;\n"
           "        }\n"
           "    });\n"
           "    tell(\"Ready\");\n"
           "})();\n";
}

KWinScript::KWinScript(sd_bus* bus, long launchPid) : bus_(bus), launchPid_(launchPid) {}

std::unique_ptr<KWinScript> KWinScript::Start(long launchPid, const Deadline& deadline) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        return nullptr;
    }
    // From here the object owns the bus, and on each failure below its destructor undoes whatever
    // Load got done.
    std::unique_ptr<KWinScript> script(new KWinScript(bus, launchPid));
    if (!script->Load(deadline)) {
        return nullptr;
    }
    while (!script->ready_ && !deadline.Passed()) {
        script->Wait(deadline.MillisecondsLeft());
    }
    return script->ready_ ? std::move(script) : nullptr;
}

bool KWinScript::Load(const Deadline& deadline) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    if (sd_bus_message_new_method_call(bus_, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "NameHasOwner") >= 0 &&
        sd_bus_message_append(call, "s", kKWin) >= 0) {
        reply = Call(call, deadline);
    }
    // sd-bus stores a boolean as an int, so owned must not be a bool.
    const bool hasKWin = reply != nullptr && sd_bus_message_read(reply, "b", &owned) >= 0 && owned;
    sd_bus_message_unref(call);
    sd_bus_message_unref(reply);
    // The bus runs once it answered, so that the unique name is there at once.
    const char* unique = nullptr;
    if (!hasKWin || sd_bus_get_unique_name(bus_, &unique) < 0) {
        return false;
    }
    // The script's calls arrive at "/" of this connection.
    const auto handler = [](sd_bus_message* message, void* self, sd_bus_error*) -> int {
        auto* script = static_cast<KWinScript*>(self);
        if (sd_bus_message_is_method_call(message, kHelperInterface, "Ready")) {
            script->ready_ = true;
        } else if (sd_bus_message_is_method_call(message, kHelperInterface, "Found")) {
            script->found_ = true;
        } else if (sd_bus_message_is_method_call(message, kHelperInterface, "Corrected")) {
            ++script->corrections_;
        } else if (sd_bus_message_is_method_call(message, kHelperInterface, "IsLaunch")) {
            const std::optional<long> pid = ReadNumber(message);
            // An unreadable pid is answered with no, and the script then leaves that window alone.
            const int yes = pid && IsLaunchProcess(script->launchPid_, *pid) ? 1 : 0;
            return sd_bus_reply_method_return(message, "b", yes);
        } else {
            // Zero tells sd-bus that the message was not handled here.
            return 0;
        }
        return sd_bus_reply_method_return(message, nullptr);
    };
    // Registered before the script is loaded, because its calls can come as soon as it runs.
    if (sd_bus_add_object(bus_, &slot_, "/", handler, this) < 0) {
        return false;
    }
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string folder = std::string(runtime != nullptr && *runtime == '/' ? runtime : "/tmp") +
                         "/KorvexWaylandFocus-XXXXXX";
    // mkdtemp fills in the X's in place and makes a folder that only this user can enter. folder_
    // is set only afterwards, so the destructor never tries to remove the bare template.
    if (mkdtemp(folder.data()) == nullptr) {
        return false;
    }
    folder_ = folder;
    name_ = "korvex-focus-" + std::to_string(getpid());
    file_ = folder_ + "/" + name_ + ".js";
    {
        // The block closes the file before KWin is asked to load it, and the flush brings write
        // errors to light. file_ is already set, so a half-written file is removed too.
        std::ofstream out(file_);
        out << KeepFocusScript(launchPid_, unique);
        if (!out.flush()) {
            return false;
        }
    }
    sd_bus_message* loadReply = nullptr;
    call = nullptr;
    int id = -1;
    if (sd_bus_message_new_method_call(bus_, &call, kKWin, "/Scripting", kScripting,
                                       "loadScript") >= 0 &&
        sd_bus_message_append(call, "ss", file_.c_str(), name_.c_str()) >= 0) {
        loadReply = Call(call, deadline);
    }
    if (loadReply != nullptr && sd_bus_message_read(loadReply, "i", &id) < 0) {
        id = -1;
    }
    sd_bus_message_unref(call);
    sd_bus_message_unref(loadReply);
    if (id < 0) {
        return false;
    }
    // Set before the run call, so that a script that was loaded but failed to run is still
    // unloaded.
    loaded_ = true;
    // Run reads the file and starts the script later; the script's "Ready"
    // tells when it runs.
    const std::string path = "/" + std::to_string(id);
    call = nullptr;
    sd_bus_message* runReply = nullptr;
    // The script's object is named by its id: 3 gives the path /3.
    if (sd_bus_message_new_method_call(bus_, &call, kKWin, path.c_str(), "org.kde.kwin.Script",
                                       "run") >= 0) {
        runReply = Call(call, deadline);
    }
    const bool run = runReply != nullptr;
    sd_bus_message_unref(call);
    sd_bus_message_unref(runReply);
    return run;
}

// The callback writes to outcome on this stack frame, so the slot must be released before
// returning, or a late reply would write to a dead frame. Must not be called from a bus handler,
// since sd_bus_process cannot be nested. The caller releases the returned reply.
sd_bus_message* KWinScript::Call(sd_bus_message* call, const Deadline& deadline) {
    struct Outcome {
        sd_bus_message* reply = nullptr;
        bool done = false;
    } outcome;
    const auto onReply = [](sd_bus_message* message, void* data, sd_bus_error*) -> int {
        auto* answer = static_cast<Outcome*>(data);
        answer->done = true;
        if (!sd_bus_message_is_method_error(message, nullptr)) {
            // The message is only lent to the callback; the extra reference keeps it for the
            // caller.
            answer->reply = sd_bus_message_ref(message);
        }
        return 1;
    };
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_async(bus_, &slot, call, onReply, &outcome, Microseconds(deadline)) < 0) {
        return nullptr;
    }
    while (!outcome.done && !deadline.Passed()) {
        Wait(deadline.MillisecondsLeft());
    }
    // Unanswered, the call is forgotten with its slot.
    sd_bus_slot_unref(slot);
    return outcome.reply;
}

void KWinScript::Wait(int milliseconds) {
    bool handled = false;
    // Handles one message or step per call, hence the loop. If anything was handled there is no
    // sleep, as the awaited flag may already be set.
    while (sd_bus_process(bus_, nullptr) > 0) {
        handled = true;
    }
    if (handled) {
        return;  // the caller looks at what came first
    }
    // Clamped because a negative number cast to unsigned would become an enormous wait; 100 ms
    // become 100000.
    sd_bus_wait(bus_, static_cast<std::uint64_t>(std::max(milliseconds, 0)) * 1000u);
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
}

void KWinScript::Run() {
    using std::chrono::milliseconds;
    const Deadline whole{milliseconds(kWatchMilliseconds)};
    std::optional<Deadline> settled;
    int seen = 0;
    while (!whole.Passed() && !(settled && settled->Passed())) {
        Wait(kTickMilliseconds);
        // A repeated "Found" does not extend the settle time, only a new correction does: found at
        // 1000 ms it ends at 2500 ms, and a correction at 2000 ms moves that to 3500 ms.
        if (found_ && (!settled || corrections_ != seen)) {
            seen = corrections_;
            settled.emplace(milliseconds(kSettleMilliseconds));
        }
        // Checked only while no window has come; afterwards the settle time decides, even if the
        // program has ended.
        if (!found_ && focus::HasEnded(launchPid_)) {
            return;
        }
    }
}

KWinScript::~KWinScript() {
    if (loaded_) {
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(bus_, &call, kKWin, "/Scripting", kScripting,
                                           "unloadScript") >= 0 &&
            sd_bus_message_append(call, "s", name_.c_str()) >= 0) {
            // Needs the bus still open, and waits at most about a second for the answer, whose
            // content does not matter.
            sd_bus_message_unref(Call(call, Deadline(std::chrono::milliseconds(1000))));
        }
        sd_bus_message_unref(call);
    }
    // The file goes first, since rmdir removes only an empty folder.
    if (!file_.empty()) {
        unlink(file_.c_str());
    }
    if (!folder_.empty()) {
        rmdir(folder_.c_str());
    }
    sd_bus_slot_unref(slot_);
    // Not flushed: a bus that never answered would hold the flush for sd-bus's
    // own bounds (the unload above was answered or given up).
    sd_bus_close_unref(bus_);
}

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel
