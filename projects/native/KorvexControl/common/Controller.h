// IKorvexController, once for every platform, over a Backend.  Uses api/ and
// the standard library only.  The contract it keeps is documented in the
// interface header.
#ifndef OXBEL_KORVEX_COMMON_CONTROLLER_H
#define OXBEL_KORVEX_COMMON_CONTROLLER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"
#include "IKorvexController.h"

namespace oxbel {
namespace korvex {

// Whether a client names itself as one that speaks this interface revision:
// "NAME/3", NAME not empty.
bool SpeaksThisRevision(const char* client);

class Controller final : public api::IKorvexController {
  public:
    explicit Controller(std::unique_ptr<Backend> backend);

    bool LaunchApp(const char* specifier, bool focus, const char* cmdLine) override;
    bool TerminateApp(const char* specifier) override;
    bool IsAppRunning(const char* specifier) override;
    bool IsAppInstalled(const char* specifier) override;
    std::uint32_t GetAppPathSize(const char* specifier) override;
    bool GetAppPath(const char* specifier, char* buffer) override;
    std::uint32_t GetTargetSpecifierCount() override;
    std::uint32_t GetTargetSpecifierSize(std::uint32_t index) override;
    bool GetTargetSpecifier(std::uint32_t index, char* buffer) override;
    std::uint32_t GetAppDisplayNameSize(const char* specifier) override;
    bool GetAppDisplayName(const char* specifier, char* buffer) override;
    std::uint32_t GetInterfaceRevision() override;

  private:
    // A text that a size call measured, for the fill call that follows.
    struct Measured {
        std::optional<std::string> specifier;
        std::string text;
        // The last size call failed and answered 1: until the next one, a
        // fill writes the empty text, the only one that buffer holds.
        bool failed = false;
    };
    // A size call asks the backend anew; a fill call writes what the last
    // size call for the same specifier measured, and asks anew otherwise.
    using Look = std::string (Controller::*)(std::string_view specifier);
    const std::string& Measure(Measured& measured, const char* specifier, Look look);
    const std::string& Remeasured(Measured& measured, const char* specifier, Look look);
    std::string PathOf(std::string_view specifier);
    std::string DisplayNameOf(std::string_view specifier);
    const std::vector<std::string>& List();

    std::unique_ptr<Backend> backend_;
    // The list as the last count call took it.
    std::optional<std::vector<std::string>> list_;
    Measured path_;
    Measured displayName_;
};

}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_COMMON_CONTROLLER_H
