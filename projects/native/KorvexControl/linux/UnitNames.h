// The names of the systemd units that desktop launchers, Flatpak and snapd
// give applications, and systemd's escaping of text for a unit name.  Pure
// functions on text; the standard library only.
#ifndef OXBEL_KORVEX_LINUX_UNITNAMES_H
#define OXBEL_KORVEX_LINUX_UNITNAMES_H

#include <string>
#include <string_view>

namespace oxbel {
namespace korvex {
namespace linux_backend {

// A unit name is at most this long (systemd's UNIT_NAME_MAX less its NUL).
constexpr std::size_t kUnitNameMax = 255;

// Text escaped as systemd escapes a string for a unit name (systemd-escape):
// ASCII letters, digits, ":", "_" and "." stay, "/" becomes "-", every other
// byte (a "-" too) becomes "\xNN", and so does a leading ".".  An escaped
// desktop-file ID therefore holds no "-".
std::string EscapeUnitName(std::string_view text);

// "\xNN" sequences decoded, every other byte as it is ("-" stays "-").
std::string UnescapeUnitName(std::string_view name);

// What an application's units are named after.
struct ApplicationUnits {
    std::string desktopId;  // the desktop-file ID without ".desktop"
    std::string flatpakId;  // X-Flatpak, or empty
    std::string snapTag;    // "snap.<instance>.<app>", or empty
};

// Whether a unit name (the name of a cgroup folder) is one of the
// application's units:
//   app[-<launcher>]-<ID>-<RANDOM>.scope, app[-<launcher>]-<ID>[@<RANDOM>].service
//     with ID the escaped desktopId, or, with the launcher "flatpak", the
//     escaped flatpakId;
//   <escaped snapTag>-<UUID>.scope, or the older <snapTag>.<UUID>.scope.
// The name must split into exactly those parts: a prefix, a suffix or a part
// of an ID, or a launcher word, is not the ID.
bool IsUnitOf(std::string_view unit, const ApplicationUnits& application);

// The unit of the user manager of a user: user@UID.service.
std::string UserManagerUnit(unsigned long uid);

// Whether a cgroup folder that is no unit of the application may still hold
// one below it: a slice (NAME.slice), or the one user manager given
// (user@UID.service).  Other units, and other users' managers, hold none of
// the caller's applications.
bool MayHoldUnits(std::string_view folder, std::string_view userManager);

// The scope that a launcher places a program in: app-<launcher>-<escaped
// desktopId>-<random>.scope; empty when that is too long for a unit name.
std::string LaunchScopeName(std::string_view launcher, std::string_view desktopId,
                            std::string_view random);

// The security tag of a snap application, "snap.<instance>.<app>", from the
// snap's instance name and the command that runs the application, which
// snapd names <instance> (the app named like the snap) or <instance>.<app>;
// empty when the command is neither.
std::string SnapSecurityTag(std::string_view instanceName, std::string_view command);

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_LINUX_UNITNAMES_H
