// A program for the launch tests: records how it was started (and in which
// cgroups), then waits to be killed.  The record goes to
// $KORVEX_RECORD_DIR/PID.rec, so where it lands never depends on the arguments
// under test.  It is written to a temporary name and renamed, so a reader sees
// either no record or a whole one.
//
// Each field is one line, `name LENGTH:BYTES`, so any bytes (newlines, blanks,
// none at all) survive exactly.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

void AddField(std::string& record, const char* name, const std::string& value) {
    record += name;
    record += ' ';
    record += std::to_string(value.size());
    record += ':';
    record += value;
    record += '\n';
}

std::string ReadLink(const char* path) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path, target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// Every descriptor the program was started with, as "N=TARGET".  Taken before
// the program opens anything of its own but the listing itself.
void AddDescriptors(std::string& record) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) {
        AddField(record, "fd", "unreadable");
        return;
    }
    const int own = dirfd(fds);
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.' || atoi(entry->d_name) == own) {
            continue;
        }
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        AddField(record, "fd", std::string(entry->d_name) + "=" + ReadLink(link.c_str()));
    }
    closedir(fds);
}

void AddVariable(std::string& record, const char* field, const char* variable) {
    if (const char* value = getenv(variable)) {
        AddField(record, field, value);
    }
}

// A small file's text, empty when it cannot be read.
std::string ReadSmallFile(const char* path) {
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string record;
    AddDescriptors(record);
    // The cgroups it started in, before it could have been moved.
    AddField(record, "cgroup", ReadSmallFile("/proc/self/cgroup"));
    AddField(record, "pid", std::to_string(getpid()));
    AddField(record, "exe", ReadLink("/proc/self/exe"));
    char cwd[PATH_MAX];
    AddField(record, "cwd", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "");
    AddField(record, "session-leader", getsid(0) == getpid() ? "1" : "0");
    for (int i = 0; i < argc; ++i) {
        AddField(record, "arg", argv[i]);
    }
    AddVariable(record, "startup-id", "DESKTOP_STARTUP_ID");
    AddVariable(record, "activation-token", "XDG_ACTIVATION_TOKEN");

    const char* dir = getenv("KORVEX_RECORD_DIR");
    if (dir == nullptr) {
        return 2;
    }
    const std::string base = std::string(dir) + "/" + std::to_string(getpid());
    const std::string temporary = base + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, record) || close(fd) != 0 ||
        rename(temporary.c_str(), (base + ".rec").c_str()) != 0) {
        return 3;
    }
    for (;;) {
        pause();
    }
}
