// The Linux backend: the applications are the desktop entries of the XDG
// applications folders, named by their desktop-file IDs without ".desktop";
// launched detached; seen running through /proc and the cgroups of their
// systemd units.  Uses common/, xdg/, the
// other linux/ parts, POSIX calls and the standard library.
#ifndef OXBEL_KORVEX_LINUX_LINUXBACKEND_H
#define OXBEL_KORVEX_LINUX_LINUXBACKEND_H

#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"
#include "RunningApplication.h"
#include "xdg/DesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {

class LinuxBackend final : public Backend {
  public:
    // The applications folders, highest priority first, and the folders
    // searched for programs.
    LinuxBackend(std::vector<std::string> applicationFolders,
                 std::vector<std::string> programFolders);

    std::vector<std::string> Specifiers() override;
    Application Find(std::string_view specifier) override;
    std::string DisplayName(std::string_view specifier) override;
    bool Launch(std::string_view specifier, bool focus, std::string_view cmdLine) override;
    bool IsRunning(std::string_view specifier) override;
    bool AskToEnd(std::string_view specifier) override;

  private:
    struct Entry;
    // Looks programs up straight from the folders, for one entry.
    xdg::ProgramFinder Finder() const;
    // The entry a specifier names, with the keys asked for.
    Entry Lookup(std::string_view specifier, xdg::EntryKeys keys) const;
    RunningSignature Signature(std::string_view specifier) const;

    const std::vector<std::string> applicationFolders_;
    const std::vector<std::string> programFolders_;
};

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_LINUXBACKEND_H
