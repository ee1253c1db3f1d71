// The pure parts of the cgroup walk: what mountinfo and cgroup.procs say.  The
// standard library only.
#include <algorithm>
#include <climits>
#include <map>
#include <utility>

#include "CgroupTree.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

// Empty parts are kept, so positions stay meaningful: "a,,b" gives three parts, and an empty text
// gives one empty part. The parts are views into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// mountinfo writes a blank, a tab, a newline and a backslash in a path as
// \040, \011, \012 and \134.
std::string DecodeOctal(std::string_view field) {
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The size check keeps all three digits inside the field; a backslash without three octal
        // digits after it is copied as it stands.
        if (field[i] == '\\' && field.size() - i >= 4 && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            decoded += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0'));
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

// Compares whole items, so "name=systemd2" does not count as "name=systemd".
bool HasOption(std::string_view options, std::string_view option) {
    const std::vector<std::string_view> items = Split(options, ',');
    return std::find(items.begin(), items.end(), option) != items.end();
}

}  // namespace

std::vector<std::string> UnitHierarchyMounts(std::string_view mountinfo) {
    struct Mount {
        std::size_t order;
        std::string root;
        std::string point;
    };
    std::map<std::string, Mount> byDevice;
    std::size_t order = 0;
    for (const std::string_view line : Split(mountinfo, '\n')) {
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
        const std::vector<std::string_view> fields = Split(line, ' ');
        // Six fixed fields (0 to 5) come first and the number of optional ones varies, so the dash
        // is searched for from 6 on.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") {
            ++dash;
        }
        // Also catches a line without a dash and the empty part after the last newline, so the
        // fixed indexes used below exist.
        if (dash + 3 >= fields.size()) {
            continue;  // not a whole line
        }
        const std::string_view type = fields[dash + 1];
        const bool names =
            type == "cgroup2" || (type == "cgroup" && HasOption(fields[dash + 3], "name=systemd"));
        if (!names) {
            continue;
        }
        Mount mount{order++, DecodeOctal(fields[3]), DecodeOctal(fields[4])};
        // The mount is copied in, not moved, because it is still compared and perhaps stored
        // below.
        auto [known, added] = byDevice.emplace(std::string(fields[2]), mount);
        // A shorter root is taken as nearer the top: "/" (1) replaces "/a/b" (4), while an equal
        // length keeps the first. The replacement inherits the earlier position, so the hierarchy
        // keeps its place in the result.
        if (!added && mount.root.size() < known->second.root.size()) {
            mount.order = known->second.order;
            known->second = std::move(mount);
        }
    }
    // The map sorts by device text, where "0:100" comes before "0:27"; sorting by position
    // restores mountinfo's order. Positions are unique, so the paths never decide.
    std::vector<std::pair<std::size_t, std::string>> ordered;
    ordered.reserve(byDevice.size());
    for (auto& [device, mount] : byDevice) {
        ordered.emplace_back(mount.order, std::move(mount.point));
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> points;
    points.reserve(ordered.size());
    for (auto& [position, point] : ordered) {
        points.push_back(std::move(point));
    }
    return points;
}

std::vector<pid_t> ProcessIdsOfList(std::string_view procs) {
    std::vector<pid_t> pids;
    for (const std::string_view line : Split(procs, '\n')) {
        // INT_MAX, 2147483647, has ten digits, so a longer line is skipped before it is summed.
        if (line.empty() || line.size() > 10) {
            continue;
        }
        long value = 0;
        bool digits = true;
        for (const char c : line) {
            digits = digits && c >= '0' && c <= '9';
            // After a character that is no digit the sum means nothing, but digits stays false and
            // the line is dropped: "12a" yields no ID.
            value = value * 10 + (c - '0');
        }
        if (digits && value > 0 && value <= INT_MAX) {
            pids.push_back(static_cast<pid_t>(value));
        }
    }
    return pids;
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
