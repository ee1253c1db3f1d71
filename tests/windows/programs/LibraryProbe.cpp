// Calls KorvexControl.dll's interface directly, for what the tool never asks.
//
//   LibraryProbe CLIENT CATALOG [OPERATION ARGUMENT]...
//
// CLIENT and CATALOG may be "(null)".  Writes "null" when Create gives no
// controller, else one line per operation:
//   path NAME | name NAME   SIZE|TEXT|RESULT of the size and the fill call
//   item INDEX              SIZE|TEXT|RESULT for the list's entry INDEX
//   count                   the count
//   installed NAME | running NAME | terminate NAME    true or false
//   set NAME PATH           sets HKCU's entry NAME.exe to PATH; writes "set"
//   launch NAME FOCUS       LaunchApp with focus FOCUS (true or false), no command line
//   handles                 the number of this process's open handles
//   pathsize NAME / pathfill NAME    the size call alone, and the fill call
//                           into a buffer of the last size
// NAME is a target specifier.
// Narrow text is written as it is, in the system code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IKorvexController.h"

namespace {

using oxbel::korvex::api::IKorvexController;

const char* Argument(const char* word) {
    return std::strcmp(word, "(null)") == 0 ? nullptr : word;
}

void Print(std::uint32_t size, const std::vector<char>& buffer, bool result) {
    const std::string text(buffer.data(), std::strlen(buffer.data()));
    std::printf("%u|%s|%s\n", size, text.c_str(), result ? "true" : "false");
}

void PrintBool(bool value) {
    std::printf("%s\n", value ? "true" : "false");
}

// Every handle value that names an open handle; GetProcessHandleCount is
// not there under wine.
int OpenHandles() {
    int count = 0;
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
        }
    }
    return count;
}

bool SetEntry(const char* specifier, const char* path) {
    const std::string key =
        std::string("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + specifier +
        ".exe";
    return RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, path,
                           static_cast<DWORD>(std::strlen(path) + 1)) == ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 3) {
        return 2;
    }
    std::unique_ptr<IKorvexController> controller(
        IKorvexController::Create(Argument(argv[1]), Argument(argv[2])));
    if (!controller) {
        std::printf("null\n");
        return 0;
    }
    std::uint32_t lastSize = 1;
    for (int i = 3; i < argc; ++i) {
        const std::string operation = argv[i];
        if (operation == "count") {
            std::printf("%u\n", controller->GetTargetSpecifierCount());
            continue;
        }
        if (operation == "handles") {
            std::printf("%d\n", OpenHandles());
            continue;
        }
        if (i + 1 >= argc) {
            return 2;
        }
        const char* argument = argv[++i];
        if (operation == "path" || operation == "name") {
            const bool path = operation == "path";
            const std::uint32_t size = path ? controller->GetAppPathSize(argument)
                                            : controller->GetAppDisplayNameSize(argument);
            std::vector<char> buffer(size, 'x');
            const bool result = path ? controller->GetAppPath(argument, buffer.data())
                                     : controller->GetAppDisplayName(argument, buffer.data());
            Print(size, buffer, result);
        } else if (operation == "item") {
            const auto index = static_cast<std::uint32_t>(std::strtoul(argument, nullptr, 10));
            const std::uint32_t size = controller->GetTargetSpecifierSize(index);
            std::vector<char> buffer(size, 'x');
            const bool result = controller->GetTargetSpecifier(index, buffer.data());
            Print(size, buffer, result);
        } else if (operation == "pathsize") {
            lastSize = controller->GetAppPathSize(argument);
            std::printf("%u\n", lastSize);
        } else if (operation == "pathfill") {
            std::vector<char> buffer(lastSize, 'x');
            const bool result = controller->GetAppPath(argument, buffer.data());
            Print(lastSize, buffer, result);
        } else if (operation == "installed") {
            PrintBool(controller->IsAppInstalled(argument));
        } else if (operation == "running") {
            PrintBool(controller->IsAppRunning(argument));
        } else if (operation == "terminate") {
            PrintBool(controller->TerminateApp(argument));
        } else if (operation == "launch" && i + 1 < argc) {
            const bool focus = std::strcmp(argv[++i], "true") == 0;
            PrintBool(controller->LaunchApp(argument, focus, ""));
        } else if (operation == "set" && i + 1 < argc) {
            const char* path = argv[++i];
            std::printf("%s\n", SetEntry(argument, path) ? "set" : "not set");
        } else {
            return 2;
        }
    }
    return 0;
}
