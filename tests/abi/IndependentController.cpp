// A control library written from the interface's published layout alone, with
// its own declaration: other names and results in the slots the tool does not
// call, and no fill results.  The tool, built against the project's header,
// must work with it unchanged.
#include <cstdint>
#include <cstring>

namespace oxbel {
namespace korvex {
namespace api {

class IKorvexController {
  public:
    virtual ~IKorvexController() {}
    virtual bool LaunchApp(const char* specifier, bool focus, const char* cmdLine) = 0;
    virtual void Reserved3() = 0;
    virtual bool IsAppRunning(const char* specifier) = 0;
    virtual int Reserved5(int) = 0;
    virtual std::uint32_t GetAppPathSize(const char* specifier) = 0;
    virtual void GetAppPath(const char* specifier, char* buffer) = 0;
    virtual std::uint32_t GetTargetSpecifierCount() = 0;
    virtual std::uint32_t GetTargetSpecifierSize(std::uint32_t index) = 0;
    virtual void GetTargetSpecifier(std::uint32_t index, char* buffer) = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void Reserved13() = 0;
    static IKorvexController* Create(const char* client, const char* catalog);
};

}  // namespace api
}  // namespace korvex
}  // namespace oxbel

namespace {

using oxbel::korvex::api::IKorvexController;

constexpr const char* kSpecifiers[] = {"one", "two%s"};
constexpr char kPath[] = "/independent/bin/one";

class Controller final : public IKorvexController {
  public:
    // Launches only with focus false and the command line "x y", so the test
    // sees both arguments arrive.
    bool LaunchApp(const char* specifier, bool focus, const char* cmdLine) override {
        return std::strcmp(specifier, "one") == 0 && !focus && std::strcmp(cmdLine, "x y") == 0;
    }
    void Reserved3() override {}
    bool IsAppRunning(const char* specifier) override { return std::strcmp(specifier, "one") == 0; }
    int Reserved5(int value) override { return value; }
    std::uint32_t GetAppPathSize(const char*) override { return sizeof kPath; }
    void GetAppPath(const char*, char* buffer) override {
        std::memcpy(buffer, kPath, sizeof kPath);
    }
    std::uint32_t GetTargetSpecifierCount() override { return 2; }
    std::uint32_t GetTargetSpecifierSize(std::uint32_t index) override {
        return static_cast<std::uint32_t>(std::strlen(kSpecifiers[index]) + 1);
    }
    void GetTargetSpecifier(std::uint32_t index, char* buffer) override {
        std::strcpy(buffer, kSpecifiers[index]);
    }
    void Reserved11() override {}
    void Reserved12() override {}
    void Reserved13() override {}
};

}  // namespace

IKorvexController* IKorvexController::Create(const char* client, const char* catalog) {
    if (std::strcmp(client, "tq/3") != 0 || *catalog != '\0') {
        return nullptr;
    }
    return new Controller;
}
