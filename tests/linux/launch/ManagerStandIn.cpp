// A stand-in for the systemd user manager on a test's private bus: owns
// org.freedesktop.systemd1 and serves the Manager's StartTransientUnit, each
// call recorded as one line of the record file:
//   NAME MODE Slice=SLICE CollectMode=MODE PIDs=PID,PID... (in the order given)
// Then, by its mode:
//   answer  replies with a job, then, as systemd's start job does after the
//           reply, moves the PIDs into CGROUP/SLICE/NAME (when given and run as
//           root: it makes the folders) and signals JobRemoved with "done".
//           It moves them only once the caller has shown that it still waits
//           (it answers a Ping sent after the reply), or else once each has
//           left its record ($KORVEX_RECORD_DIR/PID.rec, the recorder's): a
//           caller that lets its program go on the reply alone has it start
//           outside the scope, however fast the machine;
//   late    as answer, but it takes the name only once the bus has refused a
//           StartTransientUnit for want of an owner (as a manager joins a bus
//           that the caller's connection socket-activated);
//   fail    replies with the error org.freedesktop.systemd1.UnitExists;
//   silent  never replies.
// It writes the ready file once it is on the bus (for late: before it owns
// the name).
//   KorvexManagerStandIn MODE RECORD READY [CGROUP]
// (the bus: DBUS_SESSION_BUS_ADDRESS; the programs' records: KORVEX_RECORD_DIR)
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct State {
    std::string mode;
    std::string record;
    std::string cgroup;
    std::uint32_t jobs = 0;
    std::vector<sd_bus_message*> unanswered;
};

void Append(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!write(fd, line.data(), line.size());
        close(fd);
    }
}

// Makes every folder of an absolute path.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// Waits (5 s at most) until the program pid has left its record.
void AwaitRecord(std::uint32_t pid) {
    const char* folder = getenv("KORVEX_RECORD_DIR");
    const std::string record =
        std::string(folder != nullptr ? folder : ".") + "/" + std::to_string(pid) + ".rec";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (access(record.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end) {
        usleep(1000);
    }
}

// Whether the peer answers a Ping: messages arrive in order, so one that
// answers has read the reply sent before and still processes its bus.
bool StillListening(sd_bus* bus, const char* peer) {
    sd_bus_message* ping = nullptr;
    sd_bus_message* pong = nullptr;
    const bool answered = peer != nullptr &&
                          sd_bus_message_new_method_call(
                              bus, &ping, peer, "/", "org.freedesktop.DBus.Peer", "Ping") >= 0 &&
                          sd_bus_call(bus, ping, 5 * 1000 * 1000, nullptr, &pong) >= 0;
    sd_bus_message_unref(ping);
    sd_bus_message_unref(pong);
    return answered;
}

// In late mode: waits on a monitor connection until the bus has refused a
// call for want of an owner of the manager's name (the bus itself sends that
// error, which only a monitor sees).  The ready file is written once the
// monitor is in place.
bool AwaitRefusal(const char* ready) {
    sd_bus* monitor = nullptr;
    sd_bus_message* become = nullptr;
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    bool refused = false;
    if (address != nullptr && sd_bus_new(&monitor) >= 0 && sd_bus_set_monitor(monitor, 1) >= 0 &&
        sd_bus_set_address(monitor, address) >= 0 && sd_bus_set_bus_client(monitor, 1) >= 0 &&
        sd_bus_start(monitor) >= 0 &&
        sd_bus_message_new_method_call(monitor, &become, "org.freedesktop.DBus",
                                       "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                                       "BecomeMonitor") >= 0 &&
        sd_bus_message_append(become, "asu", 1, "type='error'", 0) >= 0 &&
        sd_bus_call(monitor, become, 0, nullptr, nullptr) >= 0) {
        Append(ready, "ready\n");
        while (!refused) {
            sd_bus_message* message = nullptr;
            const int r = sd_bus_process(monitor, &message);
            if (r < 0) {
                break;
            }
            refused =
                message != nullptr && sd_bus_message_is_method_error(
                                          message, "org.freedesktop.DBus.Error.NameHasNoOwner") > 0;
            sd_bus_message_unref(message);
            if (r == 0 && sd_bus_wait(monitor, UINT64_MAX) < 0) {
                break;
            }
        }
    }
    sd_bus_message_unref(become);
    sd_bus_close_unref(monitor);
    return refused;
}

int StartTransientUnit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto& state = *static_cast<State*>(userdata);
    const char* name = nullptr;
    const char* mode = nullptr;
    if (sd_bus_message_read(call, "ss", &name, &mode) < 0 ||
        sd_bus_message_enter_container(call, 'a', "(sv)") < 0) {
        return -EINVAL;
    }
    std::string line = std::string(name) + " " + mode;
    std::string slice;
    std::vector<std::uint32_t> pids;
    while (sd_bus_message_enter_container(call, 'r', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(call, "s", &key) < 0) {
            return -EINVAL;
        }
        const std::string property = key;
        if (property == "PIDs") {
            if (sd_bus_message_enter_container(call, 'v', "au") < 0 ||
                sd_bus_message_enter_container(call, 'a', "u") < 0) {
                return -EINVAL;
            }
            std::uint32_t pid = 0;
            std::string list;
            while (sd_bus_message_read(call, "u", &pid) > 0) {
                pids.push_back(pid);
                list += (list.empty() ? "" : ",") + std::to_string(pid);
            }
            sd_bus_message_exit_container(call);
            sd_bus_message_exit_container(call);
            line += " PIDs=" + list;
        } else if (property == "Slice" || property == "CollectMode") {
            const char* value = nullptr;
            if (sd_bus_message_read(call, "v", "s", &value) < 0) {
                return -EINVAL;
            }
            line += " " + property + "=" + value;
            if (property == "Slice") {
                slice = value;
            }
        } else {
            line += " " + property;
            sd_bus_message_skip(call, "v");
        }
        sd_bus_message_exit_container(call);
    }
    Append(state.record, line + "\n");

    if (state.mode == "fail") {
        return sd_bus_error_set(error, "org.freedesktop.systemd1.UnitExists", "refused");
    }
    if (state.mode == "silent") {
        state.unanswered.push_back(sd_bus_message_ref(call));
        return 1;
    }
    const std::uint32_t id = ++state.jobs;
    const std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(id);
    sd_bus* bus = sd_bus_message_get_bus(call);
    int r = sd_bus_reply_method_return(call, "o", job.c_str());
    if (r < 0) {
        return r;
    }
    sd_bus_flush(bus);
    // systemd moves the processes when the start job runs, after its answer.
    // A caller that had stopped listening on the reply has let its program go.
    if (!StillListening(bus, sd_bus_message_get_sender(call))) {
        for (const std::uint32_t pid : pids) {
            AwaitRecord(pid);
        }
    }
    if (!state.cgroup.empty() && geteuid() == 0) {
        const std::string folder = state.cgroup + "/" + slice + "/" + name;
        if (MakeFolders(folder)) {
            for (const std::uint32_t pid : pids) {
                Append(folder + "/cgroup.procs", std::to_string(pid) + "\n");
            }
        }
    }
    return sd_bus_emit_signal(bus, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                              "JobRemoved", "uoss", id, job.c_str(), name, "done") < 0
               ? -EIO
               : 1;
}

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o", StartTransientUnit,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("JobRemoved", "uoss", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s MODE RECORD READY [CGROUP]\n", argv[0]);
        return 2;
    }
    State state;
    state.mode = argv[1];
    state.record = argv[2];
    state.cgroup = argc > 4 ? argv[4] : "";
    const bool late = state.mode == "late";
    if (late) {
        state.mode = "answer";
    }
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/systemd1",
                                 "org.freedesktop.systemd1.Manager", kManager, &state) < 0 ||
        (late && !AwaitRefusal(argv[3])) ||
        sd_bus_request_name(bus, "org.freedesktop.systemd1", 0) < 0) {
        fprintf(stderr, "%s: cannot serve the manager on the bus\n", argv[0]);
        return 1;
    }
    if (!late) {
        Append(argv[3], "ready\n");
    }
    for (;;) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) {
            return 1;
        }
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
            return 1;
        }
    }
}
