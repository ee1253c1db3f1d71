// Search folders from given values, and path joining.  Uses the standard
// library only.
#include "SearchPaths.h"

#include <utility>

namespace oxbel {
namespace korvex {
namespace xdg {
namespace {

// The absolute entries of a colon-separated list.
std::vector<std::string> AbsoluteEntries(std::string_view list) {
    std::vector<std::string> entries;
    while (true) {
        const std::size_t colon = list.find(':');
        // When no colon is left, colon is npos and substr takes the rest, so the last entry goes
        // through the same test. "/a::b:/c" is cut into "/a", "", "b" and "/c", of which "/a" and
        // "/c" are kept.
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            entries.emplace_back(entry);
        }
        if (colon == std::string_view::npos) {
            return entries;
        }
        // A trailing colon leaves an empty view here; one more pass finds no colon and returns.
        list.remove_prefix(colon + 1);
    }
}

bool IsSet(const char* value) {
    return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    // A folder of only slashes shrinks to nothing, so "/" and "x" give "/x", as "/usr//" and "x"
    // give "/usr/x".
    while (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += '/';
    path += name;
    return path;
}

std::vector<std::string> ProgramFolders(const char* path) {
    // Only null selects the default: an empty PATH yields no folders.
    return AbsoluteEntries(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

std::vector<std::string> ApplicationFolders(const char* catalog, const char* home,
                                            const char* dataHome, const char* dataDirs) {
    std::vector<std::string> dataFolders;
    if (IsSet(catalog)) {
        dataFolders = AbsoluteEntries(catalog);
    } else {
        // A relative dataHome is treated like an unset one and falls through to home.
        if (IsSet(dataHome) && dataHome[0] == '/') {
            dataFolders.emplace_back(dataHome);
        } else if (IsSet(home) && home[0] == '/') {
            dataFolders.push_back(JoinPath(home, ".local/share"));
        }
        // The default stands in only for an unset value; a dataDirs with relative entries alone
        // adds nothing.
        for (std::string& folder :
             AbsoluteEntries(IsSet(dataDirs) ? dataDirs : "/usr/local/share:/usr/share")) {
            dataFolders.push_back(std::move(folder));
        }
    }
    std::vector<std::string> folders;
    folders.reserve(dataFolders.size());
    for (const std::string& folder : dataFolders) {
        folders.push_back(JoinPath(folder, "applications"));
    }
    return folders;
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
