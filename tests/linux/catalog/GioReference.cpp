// Answers what GIO's own desktop-entry registry says, for comparison with the tool:
//   GioReference list      every ID of g_app_info_get_all() without ".desktop",
//                          one a line, sorted in byte order
//   GioReference path ID   g_find_program_in_path(g_app_info_get_executable(ID)), except
//                          that a program word with quoting in it is looked up unquoted
//   GioReference gio-path ID   the same without that exception
// A path is printed without a newline, empty when any step gives nothing.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

constexpr char kSuffix[] = ".desktop";

int List() {
    std::vector<std::string> specifiers;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item != nullptr; item = item->next) {
        const char* id = g_app_info_get_id(G_APP_INFO(item->data));
        if (id == nullptr) {
            continue;
        }
        std::string specifier = id;
        const std::size_t suffixLength = std::strlen(kSuffix);
        if (specifier.size() >= suffixLength &&
            specifier.compare(specifier.size() - suffixLength, suffixLength, kSuffix) == 0) {
            specifier.erase(specifier.size() - suffixLength);
        }
        specifiers.push_back(specifier);
    }
    g_list_free_full(all, g_object_unref);
    // std::string compares as unsigned bytes, which is the byte order wanted.
    std::sort(specifiers.begin(), specifiers.end());
    for (const std::string& specifier : specifiers) {
        std::fwrite(specifier.data(), 1, specifier.size(), stdout);
        std::fputc('\n', stdout);
    }
    return kExitOk;
}

std::string FindProgram(const char* program) {
    if (program == nullptr) {
        return "";
    }
    char* found = g_find_program_in_path(program);
    std::string path = found != nullptr ? found : "";
    g_free(found);
    return path;
}

// GIO takes the program word as the Exec text up to the first blank, quotes and all, so it
// finds nothing for `"/opt/x y/prog" %u`; the Desktop Entry rules unquote the word first.
std::string UnquotedProgramPath(GDesktopAppInfo* info) {
    char* exec = g_desktop_app_info_get_string(info, G_KEY_FILE_DESKTOP_KEY_EXEC);
    std::string path;
    char** argv = nullptr;
    if (exec != nullptr && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
        path = FindProgram(argv[0]);
        g_strfreev(argv);
    }
    g_free(exec);
    return path;
}

int Path(const char* id, bool unquoteQuotedWord) {
    GDesktopAppInfo* info = g_desktop_app_info_new(id);
    if (info == nullptr) {
        return kExitOk;
    }
    const char* executable = g_app_info_get_executable(G_APP_INFO(info));
    std::string path;
    if (unquoteQuotedWord && executable != nullptr && std::strpbrk(executable, "\"'\\")) {
        path = UnquotedProgramPath(info);
    } else {
        path = FindProgram(executable);
    }
    g_object_unref(info);
    std::fwrite(path.data(), 1, path.size(), stdout);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        return List();
    }
    if (argc == 3 && std::strcmp(argv[1], "path") == 0) {
        return Path(argv[2], true);
    }
    if (argc == 3 && std::strcmp(argv[1], "gio-path") == 0) {
        return Path(argv[2], false);
    }
    std::fputs("usage: GioReference list | path ID | gio-path ID\n", stderr);
    return kExitUsage;
}
