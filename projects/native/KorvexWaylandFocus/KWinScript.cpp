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

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kScripting = "org.kde.kwin.Scripting";
constexpr const char* kHelperInterface = "org.oxbel.Korvex.WaylandFocus";

std::uint64_t Microseconds(const Deadline& deadline) {
    // sd-bus takes 0 as its default of 25 s.
    return static_cast<std::uint64_t>(std::max(deadline.MillisecondsLeft(), 1)) * 1000u;
}

}  // namespace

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
           "    function keep(client) {\n"
           "        if (!client || client.pid !== pid) {\n"
           "            return;\n"
           "        }\n"
           "        tell(\"Found\");\n"
           "        if (user && workspace.activeClient === client) {\n"
           "            workspace.activeClient = user;\n"
           "            tell(\"Corrected\");\n"
           "        }\n"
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
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, a C compound literal
    sd_bus_message* reply = nullptr;
    int owned = 0;
    const int asked =
        sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", kKWin);
    const bool hasKWin = asked >= 0 && sd_bus_message_read(reply, "b", &owned) >= 0 && owned;
    reply = sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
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
        } else {
            return 0;
        }
        return sd_bus_reply_method_return(message, nullptr);
    };
    if (sd_bus_add_object(bus_, &slot_, "/", handler, this) < 0) {
        return false;
    }
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string folder = std::string(runtime != nullptr && *runtime == '/' ? runtime : "/tmp") +
                         "/KorvexWaylandFocus-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        return false;
    }
    folder_ = folder;
    name_ = "korvex-focus-" + std::to_string(getpid());
    file_ = folder_ + "/" + name_ + ".js";
    {
        std::ofstream out(file_);
        out << KeepFocusScript(launchPid_, unique);
        if (!out.flush()) {
            return false;
        }
    }
    sd_bus_message* loadReply = nullptr;
    sd_bus_message* call = nullptr;
    int id = -1;
    if (sd_bus_message_new_method_call(bus_, &call, kKWin, "/Scripting", kScripting,
                                       "loadScript") >= 0 &&
        sd_bus_message_append(call, "ss", file_.c_str(), name_.c_str()) >= 0 &&
        sd_bus_call(bus_, call, Microseconds(deadline), &error, &loadReply) >= 0) {
        sd_bus_message_read(loadReply, "i", &id);
    }
    sd_bus_message_unref(call);
    sd_bus_message_unref(loadReply);
    sd_bus_error_free(&error);
    if (id < 0) {
        return false;
    }
    loaded_ = true;
    // Run reads the file and starts the script later; the script's "Ready"
    // tells when it runs.
    const std::string path = "/" + std::to_string(id);
    call = nullptr;
    sd_bus_message* runReply = nullptr;
    const bool run = sd_bus_message_new_method_call(bus_, &call, kKWin, path.c_str(),
                                                    "org.kde.kwin.Script", "run") >= 0 &&
                     sd_bus_call(bus_, call, Microseconds(deadline), &error, &runReply) >= 0;
    sd_bus_message_unref(call);
    sd_bus_message_unref(runReply);
    sd_bus_error_free(&error);
    return run;
}

void KWinScript::Wait(int milliseconds) {
    bool handled = false;
    while (sd_bus_process(bus_, nullptr) > 0) {
        handled = true;
    }
    if (handled) {
        return;  // the caller looks at what came first
    }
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
        if (found_ && (!settled || corrections_ != seen)) {
            seen = corrections_;
            settled.emplace(milliseconds(kSettleMilliseconds));
        }
        if (!found_ && focus::HasEnded(launchPid_)) {
            return;
        }
    }
}

KWinScript::~KWinScript() {
    if (loaded_) {
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        if (sd_bus_message_new_method_call(bus_, &call, kKWin, "/Scripting", kScripting,
                                           "unloadScript") >= 0 &&
            sd_bus_message_append(call, "s", name_.c_str()) >= 0) {
            sd_bus_call(bus_, call, 1000000u, nullptr, &reply);
        }
        sd_bus_message_unref(call);
        sd_bus_message_unref(reply);
    }
    if (!file_.empty()) {
        unlink(file_.c_str());
    }
    if (!folder_.empty()) {
        rmdir(folder_.c_str());
    }
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
}

}  // namespace wayland_focus
}  // namespace korvex
}  // namespace oxbel
