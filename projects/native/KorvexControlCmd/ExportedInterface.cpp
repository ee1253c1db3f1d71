// Defines IKorvexController's implicit members and virtual table in the tool,
// which exports them (KorvexControlCmd.def).  Nothing in the tool calls them:
// the class below only makes the compiler define the interface's members, and
// this file's build options keep every variant of them out of line.
#include "IKorvexController.h"

namespace korvexcmd {

class ExportedInterfaceDefinitions : public oxbel::korvex::api::IKorvexController {
  public:
    ExportedInterfaceDefinitions();
    ExportedInterfaceDefinitions(const ExportedInterfaceDefinitions& other);
    ~ExportedInterfaceDefinitions() override;
    ExportedInterfaceDefinitions& operator=(const ExportedInterfaceDefinitions& other);
};

ExportedInterfaceDefinitions::ExportedInterfaceDefinitions() = default;
ExportedInterfaceDefinitions::ExportedInterfaceDefinitions(const ExportedInterfaceDefinitions&) =
    default;
ExportedInterfaceDefinitions::~ExportedInterfaceDefinitions() = default;
ExportedInterfaceDefinitions& ExportedInterfaceDefinitions::operator=(
    const ExportedInterfaceDefinitions&) = default;

}  // namespace korvexcmd
