// Unit names of applications and systemd's escaping.  The standard library
// only.
#include "UnitNames.h"

#include <optional>
#include <string>

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Each suffix includes its dot, so stripping one by its size leaves just the part before the dot.
constexpr std::string_view kScope = ".scope";
constexpr std::string_view kService = ".service";
constexpr std::string_view kSlice = ".slice";
constexpr std::string_view kFlatpakLauncher = "flatpak";

// The substr count is clamped to the text's length, so a text shorter than the prefix compares
// unequal instead of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: without it the subtraction would wrap for a short text and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Gives -1 for anything but a hexadecimal digit, so callers test the sign before they use the
// value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A UUID as the kernel and snapd write it: 8-4-4-4-12 hexadecimal digits.
bool IsUuid(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : HexValue(text[i]) < 0) {
            return false;
        }
    }
    return true;
}

// The launcher word (empty when there is none) and the escaped ID of
// app[-<launcher>]-<ID>-<RANDOM>.scope or app[-<launcher>]-<ID>[@<RANDOM>].service.
struct LauncherUnit {
    std::string_view launcher;
    std::string_view id;
};

// Peels the name from both ends: "app-korvex-org.foo-42.scope" loses "app-", ".scope" and "-42",
// and "korvex-org.foo" then splits into launcher and ID. The views returned point into unit and
// are valid only as long as its text is.
std::optional<LauncherUnit> ParseLauncherUnit(std::string_view unit) {
    constexpr std::string_view kApp = "app-";
    if (!StartsWith(unit, kApp)) {
        return std::nullopt;
    }
    std::string_view body = unit.substr(kApp.size());
    if (EndsWith(body, kScope)) {
        body.remove_suffix(kScope.size());
        // RANDOM is mandatory for a scope: without it the name would be ambiguous.
        const std::size_t dash = body.rfind('-');
        // "app-foo.scope" has no dash left after "app-", and "app-foo-.scope" has an empty RANDOM;
        // both are refused.
        if (dash == std::string_view::npos || dash + 1 == body.size()) {
            return std::nullopt;
        }
        body = body.substr(0, dash);
    } else if (EndsWith(body, kService)) {
        body.remove_suffix(kService.size());
        // An "@" within an ID is escaped as "\x40", so the first one found starts the RANDOM part.
        const std::size_t at = body.find('@');
        if (at != std::string_view::npos) {
            if (at + 1 == body.size()) {
                return std::nullopt;  // a template runs nothing
            }
            body = body.substr(0, at);
        }
    } else {
        return std::nullopt;
    }
    LauncherUnit parsed;
    const std::size_t dash = body.find('-');
    if (dash == std::string_view::npos) {
        parsed.id = body;
    } else {
        parsed.launcher = body.substr(0, dash);
        parsed.id = body.substr(dash + 1);
        if (parsed.launcher.empty()) {
            return std::nullopt;
        }
    }
    // An escaped ID holds no dash, so one left here means too many parts: "app-a-b-c-1.scope"
    // gives launcher "a" and ID "b-c", and is refused rather than guessed at.
    if (parsed.id.empty() || parsed.id.find('-') != std::string_view::npos) {
        return std::nullopt;
    }
    return parsed;
}

bool IsLauncherUnitOf(std::string_view unit, const ApplicationUnits& application) {
    const std::optional<LauncherUnit> parsed = ParseLauncherUnit(unit);
    if (!parsed) {
        return false;
    }
    // Decoding the unit's ID, rather than escaping the application's, lets "\x2d" and "\x2D" match
    // alike.
    const std::string id = UnescapeUnitName(parsed->id);
    return (!application.desktopId.empty() && id == application.desktopId) ||
           (!application.flatpakId.empty() && parsed->launcher == kFlatpakLauncher &&
            id == application.flatpakId);
}

bool IsSnapUnitOf(std::string_view unit, const ApplicationUnits& application) {
    // The 36 characters of a UUID and the separator before it.
    constexpr std::size_t kSeparatedUuid = 37;
    if (application.snapTag.empty() || !EndsWith(unit, kScope)) {
        return false;
    }
    std::string_view body = unit.substr(0, unit.size() - kScope.size());
    // More than 37 characters are required so that a tag remains, and the test keeps the substr
    // offset from wrapping.
    if (body.size() <= kSeparatedUuid || !IsUuid(body.substr(body.size() - 36))) {
        return false;
    }
    const char separator = body[body.size() - kSeparatedUuid];
    if (separator != '-' && separator != '.') {
        return false;
    }
    body.remove_suffix(kSeparatedUuid);
    // Decoding leaves plain "-" and "." alone, so an escaped tag and the older unescaped one both
    // compare equal to snapTag.
    return UnescapeUnitName(body) == application.snapTag;
}

}  // namespace

std::string EscapeUnitName(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/') {
            escaped += '-';
        } else if (IsAsciiAlnum(c) || c == ':' || c == '_' || (c == '.' && i > 0)) {
            escaped += c;
        } else {
            // Through unsigned char, bytes from 0x80 up stay positive, so the shift gives a valid
            // index: 0xC3 becomes "\xc3".
            const auto byte = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        }
    }
    return escaped;
}

// Not a full inverse of EscapeUnitName: a "/" was written as "-" and comes back as "-".
std::string UnescapeUnitName(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must lie within the name; a cut-off or malformed sequence such as "\x2" is
        // copied as it stands. "\x2d" gives 2 * 16 + 13 = 45, a "-".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            HexValue(name[i + 2]) >= 0 && HexValue(name[i + 3]) >= 0) {
            text += static_cast<char>(HexValue(name[i + 2]) * 16 + HexValue(name[i + 3]));
            // With the loop's own increment this passes all four characters.
            i += 3;
        } else {
            text += name[i];
        }
    }
    return text;
}

bool IsUnitOf(std::string_view unit, const ApplicationUnits& application) {
    return IsLauncherUnitOf(unit, application) || IsSnapUnitOf(unit, application);
}

std::string UserManagerUnit(unsigned long uid) {
    return "user@" + std::to_string(uid) + std::string(kService);
}

bool MayHoldUnits(std::string_view folder, std::string_view userManager) {
    // The size comparison keeps out a folder named just ".slice".
    return (folder.size() > kSlice.size() && EndsWith(folder, kSlice)) || folder == userManager;
}

// Only desktopId is escaped. A "-" in launcher or random would shift the parts, and
// ParseLauncherUnit would then refuse the name or read another ID from it.
std::string LaunchScopeName(std::string_view launcher, std::string_view desktopId,
                            std::string_view random) {
    std::string name = "app-";
    name += launcher;
    name += '-';
    name += EscapeUnitName(desktopId);
    name += '-';
    name += random;
    name += kScope;
    // The limit applies after escaping, where one byte can take four characters; a name of exactly
    // 255 still passes.
    return name.size() <= kUnitNameMax ? name : std::string();
}

std::string SnapSecurityTag(std::string_view instanceName, std::string_view command) {
    if (instanceName.empty() || command.empty()) {
        return {};
    }
    std::string tag = "snap.";
    tag += instanceName;
    tag += '.';
    if (command == instanceName) {
        // The store name: the instance name without its "_<key>".
        return tag += instanceName.substr(0, instanceName.find('_'));
    }
    // The length test demands at least one character after the dot and keeps the index in range.
    // For the instance "foo", "foo.bar" gives "snap.foo.bar", while "foo." and "foobar" give an
    // empty tag.
    if (command.size() > instanceName.size() + 1 && StartsWith(command, instanceName) &&
        command[instanceName.size()] == '.') {
        return tag += command.substr(instanceName.size() + 1);
    }
    return {};
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
