// The scope of a launched program, through sd-bus loaded with dlopen.  Uses
// the other linux/ parts, POSIX calls, sd-bus's declarations (never linked)
// and the standard library.
#include "SessionScope.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "UnitNames.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kManagerName = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
// The manager's name taken on the bus.
constexpr const char* kManagerJoins =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.systemd1'";

// The first match wins. The character after the name must be "=", so "LANG" does not match
// "LANGUAGE=de". A variable set to nothing gives an empty string, which callers can tell from a
// missing one.
std::optional<std::string> Variable(const std::vector<std::string>& environment,
                                    std::string_view name) {
    for (const std::string& variable : environment) {
        if (variable.size() > name.size() && variable.compare(0, name.size(), name) == 0 &&
            variable[name.size()] == '=') {
            return variable.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// A D-Bus address value: bytes other than [-0-9A-Za-z_/.\*] as %XX.
std::string EscapeAddressValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '/' || c == '.' ||
                           c == '\\' || c == '*';
        if (plain) {
            escaped += c;
        } else {
            // Made unsigned first: a plain char above 0x7f can be negative, and its shift would
            // index outside kHex. A space, 0x20, becomes "%20" and a comma, 0x2c, becomes "%2c",
            // so neither can end the value early.
            const auto byte = static_cast<unsigned char>(c);
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        }
    }
    return escaped;
}

// The parts of sd-bus that a launch uses, looked up in libsystemd.so.0.
struct SdBus {
    // decltype takes only the type from the header and refers to no symbol, so the program starts
    // without the library. Each pointer here needs its own Find in LoadSdBus, or it stays null.
    decltype(&sd_bus_new) busNew;
    decltype(&sd_bus_set_address) setAddress;
    decltype(&sd_bus_set_bus_client) setBusClient;
    decltype(&sd_bus_start) start;
    decltype(&sd_bus_close) close;
    decltype(&sd_bus_unref) unref;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_wait) wait;
    decltype(&sd_bus_match_signal_async) matchSignalAsync;
    decltype(&sd_bus_add_match_async) addMatchAsync;
    decltype(&sd_bus_message_new_method_call) newMethodCall;
    decltype(&sd_bus_message_set_auto_start) setAutoStart;
    decltype(&sd_bus_message_append) append;
    decltype(&sd_bus_message_unref) messageUnref;
    decltype(&sd_bus_call_async) callAsync;
    decltype(&sd_bus_message_is_method_error) isMethodError;
    decltype(&sd_bus_message_read) read;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loaded once, at the first launch that finds a bus, and kept.
const SdBus* LoadSdBus() {
    // The static is set once, even with several threads calling, and a failure is kept as well:
    // later launches get null without another attempt. The returned pointer stays valid until the
    // process's statics are destroyed.
    static const std::optional<SdBus> loaded = []() -> std::optional<SdBus> {
        // RTLD_NOW makes an unresolved symbol fail here, where it means no scope, and not in a
        // later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
        // afterwards.
        void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return std::nullopt;
        }
        SdBus api{};
        const bool found = Find(library, "sd_bus_new", api.busNew) &&
                           Find(library, "sd_bus_set_address", api.setAddress) &&
                           Find(library, "sd_bus_set_bus_client", api.setBusClient) &&
                           Find(library, "sd_bus_start", api.start) &&
                           Find(library, "sd_bus_close", api.close) &&
                           Find(library, "sd_bus_unref", api.unref) &&
                           Find(library, "sd_bus_process", api.process) &&
                           Find(library, "sd_bus_wait", api.wait) &&
                           Find(library, "sd_bus_match_signal_async", api.matchSignalAsync) &&
                           Find(library, "sd_bus_add_match_async", api.addMatchAsync) &&
                           Find(library, "sd_bus_message_new_method_call", api.newMethodCall) &&
                           Find(library, "sd_bus_message_set_auto_start", api.setAutoStart) &&
                           Find(library, "sd_bus_message_append", api.append) &&
                           Find(library, "sd_bus_message_unref", api.messageUnref) &&
                           Find(library, "sd_bus_call_async", api.callAsync) &&
                           Find(library, "sd_bus_message_is_method_error", api.isMethodError) &&
                           Find(library, "sd_bus_message_read", api.read);
        // One missing function rejects the whole set, so callers need not test single pointers.
        // The library can be closed here because no pointer into it is kept; on success the handle
        // stays open for as long as the pointers are used.
        if (!found) {
            dlclose(library);
            return std::nullopt;
        }
        return api;
    }();
    return loaded ? &*loaded : nullptr;
}

// What the manager has said so far.
struct Answers {
    // The callbacks receive only the userdata pointer, so they reach sd-bus through this; it must
    // be set before the first one runs.
    const SdBus* api = nullptr;
    bool replied = false;
    bool failed = false;
    bool noManager = false;      // the call was refused: no one had the manager's name
    bool managerJoined = false;  // someone took it since that refusal
    std::string job;             // the start job's path
    // A list, because signals for other units' jobs arrive too, and the wanted one may be handled
    // before the reply has named its job.
    std::vector<std::pair<std::string, std::string>> removed;  // finished jobs, results
};

int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto& answers = *static_cast<Answers*>(userdata);
    const char* job = nullptr;
    // These two errors mean that the name had no owner, so the call may be sent again. That is why
    // replied stays false here, while other errors set both replied and failed.
    if (answers.api->isMethodError(reply, "org.freedesktop.DBus.Error.NameHasNoOwner") > 0 ||
        answers.api->isMethodError(reply, "org.freedesktop.DBus.Error.ServiceUnknown") > 0) {
        // Signals come in the bus's order: a name taken before the refusal
        // was given up again.
        answers.noManager = true;
        answers.managerJoined = false;
        return 0;
    }
    answers.replied = true;
    // A null name matches any error, so this also takes the error that sd-bus delivers when the
    // call times out. The path read by "o" belongs to the message and is copied into answers
    // before the callback returns.
    if (answers.api->isMethodError(reply, nullptr) > 0 || answers.api->read(reply, "o", &job) < 0 ||
        job == nullptr) {
        answers.failed = true;
    } else {
        answers.job = job;
    }
    return 0;
}

int OnJobRemoved(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto& answers = *static_cast<Answers*>(userdata);
    std::uint32_t id = 0;
    const char* job = nullptr;
    const char* unit = nullptr;
    const char* result = nullptr;
    // The signal carries the job's number, its path, the unit and the result. Both strings kept
    // are copied, as they live only as long as the message. A signal that cannot be read is passed
    // over, and returning 0 lets the loop go on.
    if (answers.api->read(signal, "uoss", &id, &job, &unit, &result) >= 0 && job != nullptr &&
        result != nullptr) {
        answers.removed.emplace_back(job, result);
    }
    return 0;
}

int OnOwnerChanged(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto& answers = *static_cast<Answers*>(userdata);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    // The signal carries the name, its old owner and its new one. An empty new owner means that
    // the name was given up, which leaves managerJoined as it was.
    if (answers.api->read(signal, "sss", &name, &before, &after) >= 0 && after != nullptr &&
        *after != '\0') {
        answers.managerJoined = true;
    }
    return 0;
}

// Before the reply arrives answers.job is empty and matches no job, so RunScope asks only once
// replied is set.
std::optional<std::string> ResultOf(const Answers& answers) {
    for (const auto& [job, result] : answers.removed) {
        if (job == answers.job) {
            return result;
        }
    }
    return std::nullopt;
}

// Sends StartTransientUnit, its reply to OnReply.
bool SendStart(const SdBus& api, sd_bus* bus, const std::string& name, pid_t pid, Answers& answers,
               std::uint64_t timeout) {
    sd_bus_message* call = nullptr;
    if (api.newMethodCall(bus, &call, kManagerName, kManagerPath, kManagerInterface,
                          "StartTransientUnit") < 0) {
        return false;
    }
    // Nothing is to be started for the call: no manager means no scope.
    int appended = api.setAutoStart(call, 0);
    if (appended >= 0) {
        // The arguments must follow the signature one by one: the unit's name, the mode "fail"
        // (refuse when a conflicting job is queued), then 3 properties, each a name, a variant
        // type and its value, and last 0 auxiliary units. "au" takes a count, here 1, before its
        // numbers, and the cast gives the variadic call the 32-bit type that "u" expects. The
        // CollectMode value lets systemd unload the scope even after it failed. A property added
        // here needs the 3 raised.
        appended = api.append(call, "ssa(sv)a(sa(sv))", name.c_str(), "fail", 3, "PIDs", "au", 1,
                              static_cast<std::uint32_t>(pid), "Slice", "s", "app.slice",
                              "CollectMode", "s", "inactive-or-failed", 0);
    }
    // A failed append is handed on as the result instead of sending a half-built call. The message
    // is released on both paths; a call that was queued holds its own reference.
    const int sent =
        appended < 0 ? appended : api.callAsync(bus, nullptr, call, OnReply, &answers, timeout);
    api.messageUnref(call);
    return sent >= 0;
}

// awaitManager: a refusal for want of the manager waits for it to join.
bool RunScope(const SdBus& api, sd_bus* bus, const std::string& name, pid_t pid, bool awaitManager,
              Clock::time_point deadline) {
    // The matches and the call are given this local's address, so callbacks may run only while
    // this function does. They run from api.process, called in the loop below.
    Answers answers;
    answers.api = &api;
    // The match goes to the bus before the call, so the job's end cannot come
    // before the bus forwards it.
    if (api.matchSignalAsync(bus, nullptr, kManagerName, kManagerPath, kManagerInterface,
                             "JobRemoved", OnJobRemoved, nullptr, &answers) < 0) {
        return false;
    }
    // And so does the watch for the manager's name, which a bus started by
    // this connection (socket activation) has only once the manager joins.
    if (api.addMatchAsync(bus, nullptr, kManagerJoins, OnOwnerChanged, nullptr, &answers) < 0) {
        return false;
    }
    // Time left in microseconds, the unit sd-bus takes, and 0 once the deadline has passed: a
    // negative count cast to unsigned would become an enormous wait.
    const auto left = [&] {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        return remaining.count() > 0 ? static_cast<std::uint64_t>(remaining.count()) : 0;
    };
    if (!SendStart(api, bus, name, pid, answers, left())) {
        return false;
    }
    for (;;) {
        if (answers.failed) {
            return false;
        }
        if (answers.noManager && !awaitManager) {
            return false;
        }
        // The refusal is cleared before sending again, so that a second one is noticed and waits
        // for another join. The new call gets only the time still left, not a fresh bound.
        if (answers.noManager && answers.managerJoined) {
            answers.noManager = false;
            if (!SendStart(api, bus, name, pid, answers, left())) {
                return false;
            }
        }
        // The reply only says that the job was queued; the scope exists once that job ends with
        // "done". Other results, such as "failed" or "canceled", count as not placed.
        if (answers.replied) {
            if (const std::optional<std::string> result = ResultOf(answers)) {
                return *result == "done";
            }
        }
        const int processed = api.process(bus, nullptr);
        if (processed < 0) {
            return false;
        }
        // A positive result means that something was handled, perhaps a callback that changed
        // answers, and more may be queued. Going round again looks at the answers before sleeping,
        // as a wait could otherwise sleep past one already received.
        if (processed > 0) {
            continue;
        }
        // A wait that times out is no error: the next round finds nothing to handle and no time
        // left, and ends here.
        const std::uint64_t wait = left();
        if (wait == 0 || api.wait(bus, wait) < 0) {
            return false;
        }
    }
}

}  // namespace

// Every non-empty entry of the ";" list must be a plain unix socket, since a client may try each
// in turn: "unix:path=/a;tcp:host=b" is refused because of its second entry. Empty entries are
// skipped, so "" and ";" leave any false and are refused too.
bool IsLocalSocketAddress(std::string_view address) {
    bool any = false;
    while (!address.empty()) {
        const std::size_t end = address.find(';');
        std::string_view entry = address.substr(0, end);
        address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
        if (entry.empty()) {
            continue;
        }
        constexpr std::string_view kUnix = "unix:";
        if (entry.compare(0, kUnix.size(), kUnix) != 0) {
            return false;
        }
        entry.remove_prefix(kUnix.size());
        int sockets = 0;
        int guids = 0;
        while (!entry.empty()) {
            const std::size_t comma = entry.find(',');
            const std::string_view pair = entry.substr(0, comma);
            entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
            const std::size_t equals = pair.find('=');
            // A pair needs "=" and a value after it: "path" and "path=" both fail. An empty key
            // passes here but is refused below as unknown.
            if (equals == std::string_view::npos || equals + 1 == pair.size()) {
                return false;
            }
            const std::string_view key = pair.substr(0, equals);
            if (key == "path" || key == "abstract") {
                ++sockets;
            } else if (key == "guid") {
                ++guids;
            } else {
                return false;
            }
        }
        // "unix:path=/a,guid=0f" counts one socket and one guid and passes. "unix:guid=0f" names
        // no socket, and an entry with both path and abstract names two; both fail.
        if (sockets != 1 || guids > 1) {
            return false;
        }
        any = true;
    }
    return any;
}

std::string SessionBusAddress(const std::vector<std::string>& environment,
                              bool (*isOwnSocket)(const std::string& path)) {
    if (const std::optional<std::string> address =
            Variable(environment, "DBUS_SESSION_BUS_ADDRESS")) {
        // A non-empty variable settles the matter: when it is not local the result is empty, with
        // no fallback to the runtime folder. An empty one is treated as unset.
        if (!address->empty()) {
            return IsLocalSocketAddress(*address) ? *address : std::string();
        }
    }
    const std::optional<std::string> runtime = Variable(environment, "XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty() || runtime->front() != '/') {
        return {};
    }
    const std::string socket = *runtime + "/bus";
    // The address is built from a path, so the path is escaped: "/run/a b/bus" gives
    // "unix:path=/run/a%20b/bus". The check before it gets the unescaped path, as the file system
    // knows it.
    return isOwnSocket(socket) ? "unix:path=" + EscapeAddressValue(socket) : std::string();
}

// The variables are those of the list passed in, not this process's own. False covers both a scope
// that was refused and one whose result did not come in time, so after a timeout the manager may
// still carry the request out.
bool PlaceInOwnScope(std::string_view desktopId, pid_t pid,
                     const std::vector<std::string>& environment, std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    // It captures nothing, so it converts to the function pointer that SessionBusAddress takes.
    // stat follows links, so the type and owner checked are those of the socket itself.
    const auto isOwnSocket = [](const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
               status.st_uid == geteuid();
    };
    const std::string address = SessionBusAddress(environment, isOwnSocket);
    // A user manager runs where its private socket is; only then is a manager
    // not yet on the bus worth waiting for.
    const std::optional<std::string> runtime = Variable(environment, "XDG_RUNTIME_DIR");
    const bool managerRuns = runtime && !runtime->empty() && runtime->front() == '/' &&
                             isOwnSocket(*runtime + "/systemd/private");
    const std::string name = LaunchScopeName(kScopeLauncher, desktopId, std::to_string(pid));
    // Checked before the library is loaded, so a launch without a usable bus or scope name costs
    // no dlopen and has nothing to release.
    if (address.empty() || name.empty()) {
        return false;
    }
    const SdBus* api = LoadSdBus();
    sd_bus* bus = nullptr;
    if (api == nullptr || api->busNew(&bus) < 0) {
        return false;
    }
    // The address and the client role must be set before start. The first failure skips the
    // remaining steps but still reaches the close and unref below, as the bus object exists by
    // now. start does not wait for the handshake to finish; the process calls in RunScope carry it
    // on, within the deadline.
    const bool placed = api->setAddress(bus, address.c_str()) >= 0 &&
                        api->setBusClient(bus, 1) >= 0 && api->start(bus) >= 0 &&
                        RunScope(*api, bus, name, pid, managerRuns, deadline);
    // Closed without a flush: nothing left to send matters, and a flush could block.
    api->close(bus);
    api->unref(bus);
    return placed;
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
