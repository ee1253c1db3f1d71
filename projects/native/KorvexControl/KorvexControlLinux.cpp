// The Linux control library: applications are the desktop entries of the XDG
// data folders, named by their desktop-file IDs without ".desktop"; launched
// detached through GLib's spawning code; seen running through /proc.
#include "KorvexControlLinux.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "IKorvexController.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";
constexpr const char* kDesktopGroup = "Desktop Entry";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(std::string_view folder, std::string_view name) {
    while (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    std::string path(folder);
    path += '/';
    path += name;
    return path;
}

// The absolute entries of a colon-separated list.
std::vector<std::string> AbsoluteEntries(std::string_view list) {
    std::vector<std::string> entries;
    while (true) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            entries.emplace_back(entry);
        }
        if (colon == std::string_view::npos) {
            return entries;
        }
        list.remove_prefix(colon + 1);
    }
}

bool IsSet(const char* value) {
    return value != nullptr && value[0] != '\0';
}

bool IsExecutableFile(const std::string& path) {
    struct stat status;
    // access() alone lets root "execute" a file without any execute bit.
    return access(path.c_str(), X_OK) == 0 && stat(path.c_str(), &status) == 0 &&
           !S_ISDIR(status.st_mode) && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};

std::string TakeString(gchar* value) {
    std::string result = value != nullptr ? value : "";
    g_free(value);
    return result;
}

// A folder's identity, so that a folder reached again through a link is seen.
using FolderId = std::pair<dev_t, ino_t>;

bool StatFolder(const std::string& path, FolderId& id) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    id = {status.st_dev, status.st_ino};
    return true;
}

std::vector<std::string> SortedNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Links can reach one folder along many paths, as many as 2^N through N
// levels that each link twice to the next: one walk enters a folder at most
// this many times, so that it ends on any tree.
constexpr int kMaxFolderVisits = 16;

struct Walk {
    std::vector<FolderId> walking;
    std::map<FolderId, int> visits;
};

// Files of a folder come before its subfolders, and subfolders go in byte
// order; the first file found for an ID decides.  FindEntryFile walks the same
// order, so a lookup and the list agree (but for a folder that the walk
// entered kMaxFolderVisits times already).
void WalkFolder(const std::string& folder, const std::string& prefix, Walk& walk,
                std::map<std::string, std::string>& files) {
    const std::vector<std::string> names = SortedNames(folder);
    for (const std::string& name : names) {
        if (EndsWith(name, kDesktopSuffix)) {
            files.emplace(prefix + name, JoinPath(folder, name));
        }
    }
    for (const std::string& name : names) {
        if (EndsWith(name, kDesktopSuffix)) {
            continue;
        }
        const std::string path = JoinPath(folder, name);
        FolderId id;
        if (!StatFolder(path, id) ||
            std::find(walk.walking.begin(), walk.walking.end(), id) != walk.walking.end() ||
            ++walk.visits[id] > kMaxFolderVisits) {
            continue;
        }
        walk.walking.push_back(id);
        WalkFolder(path, prefix + name + "-", walk, files);
        walk.walking.pop_back();
    }
}

struct Lookup {
    std::string_view specifier;
    std::vector<FolderId> walking;
    // (folder, offset in the specifier) pairs already searched in vain: they
    // bound the work whatever the dashes and folders.
    std::set<std::tuple<dev_t, ino_t, std::size_t>> searched;
};

std::string FindFrom(Lookup& lookup, const std::string& folder, std::size_t offset) {
    const std::string_view rest = lookup.specifier.substr(offset);
    std::string file = JoinPath(folder, std::string(rest) + std::string(kDesktopSuffix));
    struct stat status;
    if (lstat(file.c_str(), &status) == 0) {
        return file;
    }
    for (std::size_t dash = rest.find('-'); dash != std::string_view::npos;
         dash = rest.find('-', dash + 1)) {
        const std::string_view name = rest.substr(0, dash);
        if (name.empty() || name == "." || EndsWith(name, kDesktopSuffix)) {
            continue;
        }
        const std::string path = JoinPath(folder, name);
        FolderId id;
        if (!StatFolder(path, id) ||
            std::find(lookup.walking.begin(), lookup.walking.end(), id) != lookup.walking.end()) {
            continue;
        }
        const auto key = std::make_tuple(id.first, id.second, offset + dash + 1);
        if (lookup.searched.count(key) != 0) {
            continue;
        }
        lookup.walking.push_back(id);
        std::string found = FindFrom(lookup, path, offset + dash + 1);
        lookup.walking.pop_back();
        if (!found.empty()) {
            return found;
        }
        lookup.searched.insert(key);
    }
    return {};
}

// Field codes that stand for files or URLs, or that are deprecated: a launch
// without files drops them.
bool IsDroppedCode(char code) {
    return std::strchr("fFuUdDnNvm", code) != nullptr;
}

}  // namespace

std::vector<std::string> ProgramFolders(const char* path) {
    return AbsoluteEntries(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

std::vector<std::string> ApplicationFolders(const char* catalog, const char* home,
                                            const char* dataHome, const char* dataDirs) {
    std::vector<std::string> dataFolders;
    if (IsSet(catalog)) {
        dataFolders = AbsoluteEntries(catalog);
    } else {
        if (IsSet(dataHome) && dataHome[0] == '/') {
            dataFolders.emplace_back(dataHome);
        } else if (IsSet(home) && home[0] == '/') {
            dataFolders.push_back(JoinPath(home, ".local/share"));
        }
        for (std::string& folder :
             AbsoluteEntries(IsSet(dataDirs) ? dataDirs : "/usr/local/share:/usr/share")) {
            dataFolders.push_back(std::move(folder));
        }
    }
    std::vector<std::string> folders;
    folders.reserve(dataFolders.size());
    for (const std::string& folder : dataFolders) {
        folders.push_back(JoinPath(folder, "applications"));
    }
    return folders;
}

std::string FindProgram(const std::string& program, const std::vector<std::string>& folders) {
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return program.front() == '/' && IsExecutableFile(program) ? program : std::string();
    }
    for (const std::string& folder : folders) {
        std::string path = JoinPath(folder, program);
        if (IsExecutableFile(path)) {
            return path;
        }
    }
    return {};
}

bool SplitWords(std::string_view text, std::vector<std::string>& words) {
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else if (c == '\\') {
            if (++i == text.size()) {
                return false;
            }
            if (text[i] != '\n') {  // a backslash-newline joins lines
                word += text[i];
                inWord = true;
            }
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) {
                return false;
            }
            word.append(text.substr(i + 1, end - i - 1));
            inWord = true;
            i = end;
        } else if (c == '"') {
            inWord = true;
            for (++i;; ++i) {
                if (i == text.size()) {
                    return false;
                }
                if (text[i] == '"') {
                    break;
                }
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::strchr("$`\"\\\n", text[i + 1]) != nullptr) {
                    if (text[++i] == '\n') {
                        continue;
                    }
                }
                word += text[i];
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return true;
}

namespace {

// Finds an entry's programs: straight from the folders, or through the answers
// that a listing remembers, as its entries share a few programs.
using ProgramFinder = std::function<std::string(const std::string&)>;

// Reads the keys that decide whether the list offers the entry and, forLaunch,
// those that a launch and the display name use.
bool ParseEntry(std::string_view data, const ProgramFinder& findProgram, bool forLaunch,
                DesktopEntry& entry) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), data.data(), data.size(), G_KEY_FILE_NONE,
                                   nullptr)) {
        return false;
    }
    GKeyFile* keys = file.get();
    if (TakeString(g_key_file_get_start_group(keys)) != kDesktopGroup) {
        return false;
    }
    // GLib formats an error message for a missing key even when no error is
    // asked for: look for optional keys first.
    const auto has = [&](const char* key) {
        return g_key_file_has_key(keys, kDesktopGroup, key, nullptr) != FALSE;
    };
    const auto get = [&](const char* key) {
        return has(key) ? TakeString(g_key_file_get_string(keys, kDesktopGroup, key, nullptr))
                        : std::string();
    };
    const auto getBoolean = [&](const char* key) {
        return has(key) && g_key_file_get_boolean(keys, kDesktopGroup, key, nullptr);
    };
    if (get("Type") != "Application") {
        return false;
    }
    const std::string tryExec = get("TryExec");
    if (!tryExec.empty() && findProgram(tryExec).empty()) {
        return false;
    }
    entry = DesktopEntry();
    const std::string exec = get("Exec");
    if (!exec.empty()) {
        gchar** argv = nullptr;
        if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) {
            return false;
        }
        for (gchar** word = argv; *word != nullptr; ++word) {
            entry.execWords.emplace_back(*word);
        }
        g_strfreev(argv);
        entry.program = findProgram(entry.execWords.front());
        if (entry.program.empty()) {
            return false;
        }
    }
    if (getBoolean("Hidden")) {
        return false;
    }
    if (forLaunch) {
        entry.name =
            TakeString(g_key_file_get_locale_string(keys, kDesktopGroup, "Name", nullptr, nullptr));
        entry.icon = get("Icon");
        entry.workingFolder = get("Path");
        entry.terminal = getBoolean("Terminal");
    }
    return true;
}

}  // namespace

bool ParseDesktopEntry(std::string_view data, const std::vector<std::string>& folders,
                       DesktopEntry& entry) {
    return ParseEntry(
        data, [&](const std::string& program) { return FindProgram(program, folders); }, true,
        entry);
}

std::vector<std::string> ExpandExec(const DesktopEntry& entry, const std::string& entryFile) {
    std::vector<std::string> argv;
    if (entry.execWords.empty()) {
        return argv;
    }
    argv.push_back(entry.program);
    for (std::size_t i = 1; i < entry.execWords.size(); ++i) {
        const std::string& word = entry.execWords[i];
        if (word == "%i") {
            if (!entry.icon.empty()) {
                argv.emplace_back("--icon");
                argv.push_back(entry.icon);
            }
            continue;
        }
        std::string expanded;
        // A word made only of dropped codes goes; a quoted empty word stays.
        bool onlyDropped = !word.empty();
        for (std::size_t at = 0; at < word.size(); ++at) {
            if (word[at] != '%' || at + 1 == word.size()) {
                expanded += word[at];
                onlyDropped = false;
                continue;
            }
            onlyDropped = onlyDropped && IsDroppedCode(word[at + 1]);
            switch (word[++at]) {
                case '%':
                    expanded += '%';
                    break;
                case 'c':
                    expanded += entry.name;
                    break;
                case 'k':
                    expanded += entryFile;
                    break;
                default:
                    break;  // files, URLs, an icon inside a word, unknown codes
            }
        }
        if (!onlyDropped) {
            argv.push_back(std::move(expanded));
        }
    }
    return argv;
}

bool ReadRegularFile(const std::string& path, std::string& data) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    data.clear();
    if (ok) {
        char chunk[65536];
        while (true) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got > 0) {
                data.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    return ok;
}

std::string FindEntryFile(const std::string& folder, std::string_view specifier) {
    FolderId root;
    if (!StatFolder(folder, root)) {
        return {};
    }
    Lookup lookup;
    lookup.specifier = specifier;
    lookup.walking.push_back(root);
    return FindFrom(lookup, folder, 0);
}

std::vector<std::pair<std::string, std::string>> ListEntryFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    FolderId root;
    if (StatFolder(folder, root)) {
        Walk walk;
        walk.walking.push_back(root);
        WalkFolder(folder, "", walk, files);
    }
    return {files.begin(), files.end()};
}

namespace {

using api::IKorvexController;

// Terminal emulators in order of preference, with the option after which each
// takes the program to run.
constexpr std::pair<const char*, const char*> kTerminals[] = {
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"mate-terminal", "-x"},
    {"xfce4-terminal", "-x"},
    {"tilix", "-e"},
    {"konsole", "-e"},
    {"nxterm", "-e"},
    {"color-xterm", "-e"},
    {"rxvt", "-e"},
    {"dtterm", "-e"},
    {"xterm", "-e"},
};

void StartOwnSession(gpointer) {
    setsid();
}

std::uint32_t SizeOf(const std::string& text) {
    return text.size() < UINT32_MAX ? static_cast<std::uint32_t>(text.size() + 1) : 0;
}

bool CopyOut(const std::string& text, char* buffer) {
    if (buffer == nullptr || text.size() >= UINT32_MAX) {
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Runs an operation, turning an escaping exception (memory running out) into
// the operation's failure result: nothing crosses the interface.
template <typename Result, typename Operation>
Result Guarded(Result failure, Operation operation) {
    try {
        return operation();
    } catch (...) {
        return failure;
    }
}

bool IsDeletedSuffixOnly(const std::string& target) {
    constexpr std::string_view kDeleted = " (deleted)";
    struct stat status;
    return EndsWith(target, kDeleted) && lstat(target.c_str(), &status) != 0;
}

std::string ReadLinkAt(int folder, const std::string& path) {
    char target[PATH_MAX + 1];
    const ssize_t length = readlinkat(folder, path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        return {};
    }
    return std::string(target, static_cast<std::size_t>(length));
}

// Reads the start of a /proc file into a buffer.  One read is enough: the
// kernel fills the buffer as far as the file goes.
std::string_view ReadProcFile(int folder, const std::string& path, char* buffer, std::size_t size) {
    const int fd = openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    close(fd);
    return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view();
}

std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return result;
}

// One scan's search for a program, given by its real path.  Processes share
// their words and folders, so what a path names is looked at once.
class Search {
  public:
    explicit Search(std::string program) : program_(std::move(program)) {
        struct stat status;
        if (stat(program_.c_str(), &status) == 0) {
            exists_ = true;
            device_ = status.st_dev;
            inode_ = status.st_ino;
        }
    }

    const std::string& Program() const { return program_; }

    // Whether a path resolves to the program.  A path that does not name the
    // program's file is ruled out by one stat; only one that does is resolved
    // to its real path, as a hard link resolves to itself.
    bool Resolves(const std::string& path) {
        if (!exists_) {
            return false;
        }
        auto known = namesFile_.find(path);
        if (known == namesFile_.end()) {
            struct stat status;
            const bool same = stat(path.c_str(), &status) == 0 && status.st_dev == device_ &&
                              status.st_ino == inode_;
            known = namesFile_.emplace(path, same).first;
        }
        return known->second && RealPath(path) == program_;
    }

  private:
    std::string program_;
    bool exists_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::map<std::string, bool> namesFile_;
};

// Whether a live process runs the program: as its executable, or as the first
// or second word of its command line (a script run by an interpreter).  Most
// processes run something else, so the cheapest evidence comes first: the
// executable's link, then the command line, and the state (a zombie does not
// count) only for a process that runs the program.
bool RunsProgram(int proc, const std::string& pid, Search& search) {
    std::string exe = ReadLinkAt(proc, pid + "/exe");
    if (IsDeletedSuffixOnly(exe)) {
        exe.resize(exe.size() - std::strlen(" (deleted)"));
    }
    bool runs = !exe.empty() && exe == search.Program();
    if (!runs) {
        char buffer[2 * (PATH_MAX + 1)];
        const std::string_view commandLine =
            ReadProcFile(proc, pid + "/cmdline", buffer, sizeof buffer);
        // Resolving /proc/PID/cwd/WORD reads the cwd link and goes on from its
        // text; that text is read once, for the first relative word.
        std::optional<std::string> folder;
        std::size_t start = 0;
        for (int word = 0; word < 2 && start < commandLine.size() && !runs; ++word) {
            std::size_t end = commandLine.find('\0', start);
            if (end == std::string_view::npos) {
                end = commandLine.size();
            }
            const std::string text(commandLine.substr(start, end - start));
            start = end + 1;
            if (text.empty()) {
                continue;
            }
            if (text.front() == '/') {
                runs = search.Resolves(text);
                continue;
            }
            if (!folder) {
                folder = ReadLinkAt(proc, pid + "/cwd");
            }
            if (folder->empty()) {
                continue;  // unreadable: nothing relative to it resolves
            }
            runs =
                search.Resolves(folder->front() == '/' ? JoinPath(*folder, text)
                                                       : JoinPath("/proc/" + pid + "/cwd", text));
        }
    }
    if (!runs) {
        return false;
    }
    char buffer[512];
    const std::string_view stat = ReadProcFile(proc, pid + "/stat", buffer, sizeof buffer);
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) {
        return false;
    }
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

// Calls found(pid) for every other process that runs the program, given by its
// real path, until found returns false.
void ForEachProcessOf(const std::string& program, const std::function<bool(pid_t)>& found) {
    if (program.empty()) {
        return;
    }
    Search search(program);
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) {
            continue;
        }
        if (RunsProgram(dirfd(proc), entry->d_name, search) && !found(static_cast<pid_t>(pid))) {
            break;
        }
    }
    closedir(proc);
}

}  // namespace

std::vector<pid_t> ProcessesRunning(const std::string& program) {
    std::vector<pid_t> pids;
    ForEachProcessOf(program, [&](pid_t pid) {
        pids.push_back(pid);
        return true;
    });
    return pids;
}

namespace {

class LinuxController final : public IKorvexController {
  public:
    LinuxController(std::vector<std::string> applicationFolders,
                    std::vector<std::string> programFolders)
        : applicationFolders_(std::move(applicationFolders)),
          programFolders_(std::move(programFolders)) {}

    bool LaunchApp(const char* specifier, bool focus, const char* cmdLine) override {
        return Guarded(false, [&] { return Launch(Find(specifier), focus, cmdLine); });
    }

    bool TerminateApp(const char* specifier) override {
        return Guarded(false, [&] {
            bool asked = false;
            ForEachProcessOf(RunningProgram(specifier), [&](pid_t pid) {
                asked = kill(pid, SIGTERM) == 0 || asked;
                return true;
            });
            return asked;
        });
    }

    bool IsAppRunning(const char* specifier) override {
        return Guarded(false, [&] {
            bool running = false;
            ForEachProcessOf(RunningProgram(specifier), [&](pid_t) {
                running = true;
                return false;  // one is enough
            });
            return running;
        });
    }

    bool IsAppInstalled(const char* specifier) override {
        return Guarded(false, [&] { return Find(specifier).listed; });
    }

    std::uint32_t GetAppPathSize(const char* specifier) override {
        return Guarded(std::uint32_t{1}, [&] { return SizeOf(Find(specifier).entry.program); });
    }

    bool GetAppPath(const char* specifier, char* buffer) override {
        return Guarded(false, [&] { return CopyOut(Find(specifier).entry.program, buffer); });
    }

    std::uint32_t GetTargetSpecifierCount() override {
        return Guarded(std::uint32_t{0}, [&] {
            return static_cast<std::uint32_t>(
                std::min<std::size_t>(Specifiers().size(), UINT32_MAX));
        });
    }

    std::uint32_t GetTargetSpecifierSize(std::uint32_t index) override {
        return Guarded(std::uint32_t{0}, [&] {
            const std::vector<std::string>& all = Specifiers();
            return index < all.size() ? SizeOf(all[index]) : 0;
        });
    }

    bool GetTargetSpecifier(std::uint32_t index, char* buffer) override {
        return Guarded(false, [&] {
            const std::vector<std::string>& all = Specifiers();
            return index < all.size() && CopyOut(all[index], buffer);
        });
    }

    std::uint32_t GetAppDisplayNameSize(const char* specifier) override {
        return Guarded(std::uint32_t{1}, [&] { return SizeOf(Find(specifier).entry.name); });
    }

    bool GetAppDisplayName(const char* specifier, char* buffer) override {
        return Guarded(false, [&] { return CopyOut(Find(specifier).entry.name, buffer); });
    }

    std::uint32_t GetInterfaceRevision() override { return 3; }

  private:
    struct Application {
        bool listed = false;
        std::string file;
        DesktopEntry entry;
    };

    // The application a specifier names: the listed entry of that ID, or an
    // empty one.  The last answer is kept, as a command asks for a size and
    // then for the text.
    const Application& Find(const char* specifier) {
        if (specifier == nullptr) {
            found_ = Application();
            foundFor_.reset();
            return found_;
        }
        if (foundFor_ && *foundFor_ == specifier) {
            return found_;
        }
        found_ = Application();
        foundFor_ = specifier;
        const std::string_view name = specifier;
        // A "/" or ".." would let a specifier name a file outside the folders.
        if (name.empty() || name.find('/') != std::string_view::npos ||
            name.find("..") != std::string_view::npos) {
            return found_;
        }
        for (const std::string& folder : applicationFolders_) {
            std::string file = FindEntryFile(folder, name);
            if (!file.empty()) {
                Load(std::move(file), found_);
                break;
            }
        }
        return found_;
    }

    void Load(std::string file, Application& application) {
        std::string data;
        application.listed = ReadRegularFile(file, data) &&
                             ParseDesktopEntry(data, programFolders_, application.entry);
        if (!application.listed) {
            application.entry = DesktopEntry();
        }
        application.file = std::move(file);
    }

    const std::vector<std::string>& Specifiers() {
        if (specifiers_) {
            return *specifiers_;
        }
        std::map<std::string, std::string> files;
        for (const std::string& folder : applicationFolders_) {
            for (auto& idAndFile : ListEntryFiles(folder)) {
                files.insert(std::move(idAndFile));
            }
        }
        std::map<std::string, std::string> programs;
        const ProgramFinder findProgram = [&](const std::string& program) {
            auto found = programs.find(program);
            if (found == programs.end()) {
                found = programs.emplace(program, FindProgram(program, programFolders_)).first;
            }
            return found->second;
        };
        std::vector<std::string> specifiers;
        std::string data;
        for (auto& [id, file] : files) {
            DesktopEntry entry;
            if (ReadRegularFile(file, data) && ParseEntry(data, findProgram, false, entry)) {
                specifiers.push_back(id.substr(0, id.size() - kDesktopSuffix.size()));
            }
        }
        // The order is the specifiers' own: "a" comes before "a-b", although
        // its ID "a.desktop" sorts after "a-b.desktop".
        std::sort(specifiers.begin(), specifiers.end());
        specifiers_ = std::move(specifiers);
        return *specifiers_;
    }

    // The real path of the program to look for in /proc, or empty.
    std::string RunningProgram(const char* specifier) {
        const Application& application = Find(specifier);
        return application.entry.program.empty() ? std::string()
                                                 : RealPath(application.entry.program);
    }

    bool Launch(const Application& application, bool focus, const char* cmdLine) {
        if (application.entry.program.empty()) {
            return false;
        }
        std::vector<std::string> argv = ExpandExec(application.entry, application.file);
        if (cmdLine != nullptr && !SplitWords(cmdLine, argv)) {
            return false;
        }
        if (application.entry.terminal) {
            std::vector<std::string> terminal;
            for (const auto& [program, option] : kTerminals) {
                std::string path = FindProgram(program, programFolders_);
                if (!path.empty()) {
                    terminal = {std::move(path), option};
                    break;
                }
            }
            if (terminal.empty()) {
                return false;
            }
            argv.insert(argv.begin(), terminal.begin(), terminal.end());
        }
        return Spawn(argv, application, focus);
    }

    static bool Spawn(const std::vector<std::string>& words, const Application& application,
                      bool focus) {
        std::vector<gchar*> argv;
        argv.reserve(words.size() + 1);
        for (const std::string& word : words) {
            argv.push_back(const_cast<gchar*>(word.c_str()));
        }
        argv.push_back(nullptr);

        // Startup-notification identifiers are single-use and belong to whoever
        // started this process: never pass them on.
        gchar** environment = g_get_environ();
        environment = g_environ_unsetenv(environment, "DESKTOP_STARTUP_ID");
        environment = g_environ_unsetenv(environment, "XDG_ACTIVATION_TOKEN");
        if (!focus) {
            // Timestamp 0 asks the window manager not to give the window focus.
            const std::string id = "KorvexControl-" + std::to_string(getpid()) + "-" +
                                   std::to_string(g_get_monotonic_time()) + "_TIME0";
            environment = g_environ_setenv(environment, "DESKTOP_STARTUP_ID", id.c_str(), TRUE);
        }
        const std::string& folder = application.entry.workingFolder;
        // Not reaping makes GLib start the program from an intermediate child,
        // so it is detached from this process; StartOwnSession detaches it from
        // the terminal too.
        const gboolean started = g_spawn_async(
            folder.empty() ? nullptr : folder.c_str(), argv.data(), environment,
            static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL |
                                     G_SPAWN_STDERR_TO_DEV_NULL),
            StartOwnSession, nullptr, nullptr, nullptr);
        g_strfreev(environment);
        return started;
    }

    const std::vector<std::string> applicationFolders_;
    const std::vector<std::string> programFolders_;
    std::optional<std::vector<std::string>> specifiers_;
    std::optional<std::string> foundFor_;
    Application found_;
};

// Clients name themselves and the interface revision they speak, "tq/3";
// this library speaks revision 3 only.
bool SpeaksThisRevision(const char* client) {
    if (client == nullptr) {
        return false;
    }
    const std::string_view name = client;
    const std::size_t slash = name.rfind('/');
    return slash != std::string_view::npos && slash > 0 && name.substr(slash + 1) == "3";
}

}  // namespace
}  // namespace linux_backend

namespace api {

IKorvexController* IKorvexController::Create(const char* client, const char* catalog) {
    if (!linux_backend::SpeaksThisRevision(client)) {
        return nullptr;
    }
    return linux_backend::Guarded<IKorvexController*>(nullptr, [&]() -> IKorvexController* {
        return new linux_backend::LinuxController(
            linux_backend::ApplicationFolders(catalog, std::getenv("HOME"),
                                              std::getenv("XDG_DATA_HOME"),
                                              std::getenv("XDG_DATA_DIRS")),
            linux_backend::ProgramFolders(std::getenv("PATH")));
    });
}

}  // namespace api
}  // namespace korvex
}  // namespace oxbel
