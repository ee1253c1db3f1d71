// What a GLib program does for the tool's answers, through GIO's desktop-entry
// registry:
//   KorvexGioPeer lookup ID   the program of one desktop ID, looked up in PATH
//   KorvexGioPeer list        every ID of the registry, each followed by ","
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstring>

namespace {

int Lookup(const char* id) {
    GDesktopAppInfo* info = g_desktop_app_info_new(id);
    if (info == nullptr) {
        return 0;
    }
    gchar* path = g_find_program_in_path(g_app_info_get_executable(G_APP_INFO(info)));
    if (path != nullptr) {
        std::fputs(path, stdout);
    }
    g_free(path);
    g_object_unref(info);
    return 0;
}

int List() {
    GList* all = g_app_info_get_all();
    for (GList* item = all; item != nullptr; item = item->next) {
        const char* id = g_app_info_get_id(G_APP_INFO(item->data));
        if (id != nullptr) {
            std::fputs(id, stdout);
            std::fputc(',', stdout);
        }
    }
    g_list_free_full(all, g_object_unref);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "lookup") == 0) {
        return Lookup(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        return List();
    }
    std::fputs("usage: KorvexGioPeer lookup ID | list\n", stderr);
    return 2;
}
