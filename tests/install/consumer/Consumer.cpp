// A program of someone else's, built against an installed KorvexControl: prints
// the controller's interface revision and the specifiers of the data folders
// named by its argument.
#include <KorvexControl/IKorvexController.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    using oxbel::korvex::api::IKorvexController;
    const std::unique_ptr<IKorvexController> controller(
        IKorvexController::Create("consumer/3", argc > 1 ? argv[1] : ""));
    if (!controller) {
        std::fputs("no controller\n", stderr);
        return 1;
    }
    std::printf("revision %u\n", static_cast<unsigned>(controller->GetInterfaceRevision()));
    const std::uint32_t count = controller->GetTargetSpecifierCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        std::string specifier(controller->GetTargetSpecifierSize(index), '\0');
        controller->GetTargetSpecifier(index, &specifier[0]);
        std::printf("%s\n", specifier.c_str());
    }
    return 0;
}
