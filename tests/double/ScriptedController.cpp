// A scripted stand-in for the application-control library, built as its own
// libKorvexControl so that the real tool can be run against it.
//
// KORVEX_DOUBLE_SCRIPT names a file of key=value lines that says what to answer:
//   create=null               Create returns no controller
//   specifier=TEXT            one target specifier (repeatable, in order)
//   specifierSize=INDEX SIZE  reports SIZE for that index instead of its length + 1
//   path=TEXT                 what GetAppPath writes
//   pathSize=SIZE             reports SIZE instead of the path's length + 1
//   launch=true, running=true what LaunchApp and IsAppRunning answer (false otherwise)
// A fill call writes at most the reported size, so a size below the length + 1
// leaves the buffer unterminated.  Without a script: no specifiers, an empty
// path, false and false.
//
// KORVEX_DOUBLE_CALLS names a file to which every call is appended as a line,
// such as LaunchApp("velloran",true,""), with bytes outside printable ASCII,
// quotes and backslashes written as \xNN.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "IKorvexController.h"

namespace {

using oxbel::korvex::api::IKorvexController;

std::string Quote(const char* text) {
    std::string quoted = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 0x20 && *p < 0x7f && *p != '"' && *p != '\\') {
            quoted += static_cast<char>(*p);
        } else {
            char escape[5];
            static_cast<void>(std::snprintf(escape, sizeof escape, "\\x%02x", *p));
            quoted += escape;
        }
    }
    return quoted + "\"";
}

struct Script {
    bool createNull = false;
    std::vector<std::string> specifiers;
    std::map<std::uint32_t, std::uint32_t> specifierSizes;
    std::string path;
    bool pathSizeSet = false;
    std::uint32_t pathSize = 0;
    bool launch = false;
    bool running = false;
};

std::uint32_t ParseSize(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

Script ReadScript(const char* fileName) {
    Script script;
    if (fileName == nullptr || *fileName == '\0') {
        return script;
    }
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return script;
    }
    std::string line;
    for (int c = 0; c != EOF;) {
        c = std::fgetc(file);
        if (c != '\n' && c != EOF) {
            line += static_cast<char>(c);
            continue;
        }
        const std::string::size_type equals = line.find('=');
        if (equals != std::string::npos) {
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            if (key == "create") {
                script.createNull = value == "null";
            } else if (key == "specifier") {
                script.specifiers.push_back(value);
            } else if (key == "specifierSize") {
                const std::string::size_type space = value.find(' ');
                script.specifierSizes[ParseSize(value.substr(0, space))] =
                    ParseSize(value.substr(space + 1));
            } else if (key == "path") {
                script.path = value;
            } else if (key == "pathSize") {
                script.pathSizeSet = true;
                script.pathSize = ParseSize(value);
            } else if (key == "launch") {
                script.launch = value == "true";
            } else if (key == "running") {
                script.running = value == "true";
            }
        }
        line.clear();
    }
    static_cast<void>(std::fclose(file));
    return script;
}

class CallLog {
  public:
    CallLog() {
        const char* fileName = std::getenv("KORVEX_DOUBLE_CALLS");
        if (fileName != nullptr && *fileName != '\0') {
            file_ = std::fopen(fileName, "ab");
        }
    }
    ~CallLog() {
        if (file_ != nullptr) {
            static_cast<void>(std::fclose(file_));
        }
    }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    void Record(const std::string& call) {
        if (file_ != nullptr) {
            // A call that cannot be recorded shows as a missing line.
            static_cast<void>(std::fputs((call + "\n").c_str(), file_));
            static_cast<void>(std::fflush(file_));
        }
    }

  private:
    FILE* file_ = nullptr;
};

CallLog& Log() {
    static CallLog log;
    return log;
}

std::string Number(std::uint32_t value) {
    return std::to_string(value);
}

// Copies at most `size` bytes of text and its terminator into buffer.
void Fill(const std::string& text, std::uint32_t size, char* buffer) {
    const std::size_t bytes = text.size() + 1 < size ? text.size() + 1 : size;
    std::memcpy(buffer, text.c_str(), bytes);
}

class ScriptedController final : public IKorvexController {
  public:
    explicit ScriptedController(Script script) : script_(std::move(script)) {}

    bool LaunchApp(const char* specifier, bool focus, const char* cmdLine) override {
        Log().Record("LaunchApp(" + Quote(specifier) + "," + (focus ? "true" : "false") + "," +
                     Quote(cmdLine) + ")");
        return script_.launch;
    }
    bool TerminateApp(const char* specifier) override {
        Log().Record("TerminateApp(" + Quote(specifier) + ")");
        return false;
    }
    bool IsAppRunning(const char* specifier) override {
        Log().Record("IsAppRunning(" + Quote(specifier) + ")");
        return script_.running;
    }
    bool IsAppInstalled(const char* specifier) override {
        Log().Record("IsAppInstalled(" + Quote(specifier) + ")");
        return false;
    }
    std::uint32_t GetAppPathSize(const char* specifier) override {
        Log().Record("GetAppPathSize(" + Quote(specifier) + ")");
        return PathSize();
    }
    bool GetAppPath(const char* specifier, char* buffer) override {
        Log().Record("GetAppPath(" + Quote(specifier) + ")");
        Fill(script_.path, PathSize(), buffer);
        return true;
    }
    std::uint32_t GetTargetSpecifierCount() override {
        Log().Record("GetTargetSpecifierCount()");
        return static_cast<std::uint32_t>(script_.specifiers.size());
    }
    std::uint32_t GetTargetSpecifierSize(std::uint32_t index) override {
        Log().Record("GetTargetSpecifierSize(" + Number(index) + ")");
        return SpecifierSize(index);
    }
    bool GetTargetSpecifier(std::uint32_t index, char* buffer) override {
        Log().Record("GetTargetSpecifier(" + Number(index) + ")");
        if (index >= script_.specifiers.size()) {
            return false;
        }
        Fill(script_.specifiers[index], SpecifierSize(index), buffer);
        return true;
    }
    std::uint32_t GetAppDisplayNameSize(const char* specifier) override {
        Log().Record("GetAppDisplayNameSize(" + Quote(specifier) + ")");
        return 1;
    }
    bool GetAppDisplayName(const char* specifier, char* buffer) override {
        Log().Record("GetAppDisplayName(" + Quote(specifier) + ")");
        buffer[0] = '\0';
        return false;
    }
    std::uint32_t GetInterfaceRevision() override {
        Log().Record("GetInterfaceRevision()");
        return 3;
    }

  private:
    std::uint32_t PathSize() const {
        return script_.pathSizeSet ? script_.pathSize
                                   : static_cast<std::uint32_t>(script_.path.size() + 1);
    }
    std::uint32_t SpecifierSize(std::uint32_t index) const {
        const auto found = script_.specifierSizes.find(index);
        if (found != script_.specifierSizes.end()) {
            return found->second;
        }
        return index < script_.specifiers.size()
                   ? static_cast<std::uint32_t>(script_.specifiers[index].size() + 1)
                   : 1;
    }

    Script script_;
};

}  // namespace

namespace oxbel {
namespace korvex {
namespace api {

IKorvexController* IKorvexController::Create(const char* client, const char* catalog) {
    Log().Record("Create(" + Quote(client) + "," + Quote(catalog) + ")");
    Script script = ReadScript(std::getenv("KORVEX_DOUBLE_SCRIPT"));
#ifdef KORVEX_DOUBLE_IN_PROCESS
    // Linked into a program that runs the tool's main many times (a fuzzer):
    // a run's controller goes when the next run creates one, as it would have
    // gone with the process.
    static std::unique_ptr<IKorvexController> previous;
    previous.reset(script.createNull ? nullptr : new ScriptedController(std::move(script)));
    return previous.get();
#else
    if (script.createNull) {
        return nullptr;
    }
    return new ScriptedController(std::move(script));
#endif
}

}  // namespace api
}  // namespace korvex
}  // namespace oxbel
