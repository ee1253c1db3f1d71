// Fuzzes the tool's whole path, main through RunCommand, against the scripted
// control library linked in.  The first byte picks the library's script, the
// second whether a known command word comes first; the rest, split at NUL
// bytes, are the arguments.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The tool's main, compiled under this name.
int KorvexToolMain(int argc, char** argv);

namespace {

const char* const kScripts[] = {
    "",
    ("specifier=alpha\nspecifier=be%sta\npath=/opt/velloran/bin/velloran\nlaunch=true\n"
     "running=true\n"),
    "create=null\n",
    "specifier=a\nspecifier=bb\nspecifierSize=1 1\npath=abcdef\npathSize=3\n",
    "specifier=x\nspecifierSize=0 0\npath=\npathSize=0\n",
    "specifier=\nspecifier=wide\nspecifierSize=1 70000\npath=/p\npathSize=70000\n",
};
constexpr std::size_t kScriptCount = sizeof kScripts / sizeof kScripts[0];

const char* const kCommands[] = {"getAppPath", "launchApp", "isAppRunning", "getTargetSpecifiers"};
constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

std::string gScriptFolder;
std::vector<std::string> gScriptFiles;

void RemoveScripts() {
    for (const std::string& file : gScriptFiles) {
        unlink(file.c_str());
    }
    rmdir(gScriptFolder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The tool's answers are not looked at: only that it ends cleanly.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
        abort();
    }
    close(devNull);

    char pattern[] = "/tmp/korvex-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        abort();
    }
    gScriptFolder = pattern;
    for (std::size_t i = 0; i < kScriptCount; ++i) {
        gScriptFiles.push_back(gScriptFolder + "/script" + std::to_string(i));
        std::ofstream(gScriptFiles.back(), std::ios::binary) << kScripts[i];
    }
    atexit(RemoveScripts);
    unsetenv("KORVEX_DOUBLE_CALLS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    setenv("KORVEX_DOUBLE_SCRIPT", gScriptFiles[data[0] % kScriptCount].c_str(), 1);

    std::vector<std::string> words = {"KorvexControlCmd"};
    if (data[1] % 2 == 0) {
        words.emplace_back(kCommands[(data[1] / 2) % kCommandCount]);
    }
    const char* text = reinterpret_cast<const char*>(data + 2);
    const std::size_t length = size - 2;
    if (length > 0) {
        std::size_t start = 0;
        for (std::size_t at = 0; at <= length; ++at) {
            if (at == length || text[at] == '\0') {
                words.emplace_back(text + start, at - start);
                start = at + 1;
            }
        }
    }

    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    KorvexToolMain(static_cast<int>(words.size()), argv.data());
    return 0;
}
