/*
 * Builds a child program's environment as name and value pairs, starting from a fixed locale. The
 * folder setters join their lists and, like the constructor, go through Set, which keeps each name
 * once, so the last call for a name wins. Variables flattens the pairs at the end, in the order
 * the names were first added.
 */
#include "XdgEnvironment.h"

#include <algorithm>

namespace korvextest {
namespace {

// {"/a", "/b"} gives "/a:/b"; an empty list gives an empty string, so the variable is then set but
// empty, not left out.
std::string Joined(const std::vector<std::string>& folders) {
    std::string joined;
    for (const std::string& folder : folders) {
        joined += (joined.empty() ? "" : ":") + folder;
    }
    return joined;
}

}  // namespace

XdgEnvironment::XdgEnvironment() {
    Set("LANG", "C.UTF-8");
    Set("LC_ALL", "C.UTF-8");
    // GLib reads LANGUAGE before LC_ALL for the names of localised keys.
    Set("LANGUAGE", "C");
}

XdgEnvironment& XdgEnvironment::DataDirs(const std::vector<std::string>& folders) {
    return Set("XDG_DATA_DIRS", Joined(folders));
}

XdgEnvironment& XdgEnvironment::Path(const std::vector<std::string>& folders) {
    return Set("PATH", Joined(folders));
}

XdgEnvironment& XdgEnvironment::Set(const std::string& name, const std::string& value) {
    const auto it = std::find_if(variables_.begin(), variables_.end(),
                                 [&](const auto& variable) { return variable.first == name; });
    if (it != variables_.end()) {
        it->second = value;
    } else {
        variables_.emplace_back(name, value);
    }
    return *this;
}

// A name that is not there leaves the list as it was.
XdgEnvironment& XdgEnvironment::Unset(const std::string& name) {
    variables_.erase(std::remove_if(variables_.begin(), variables_.end(),
                                    [&](const auto& variable) { return variable.first == name; }),
                     variables_.end());
    return *this;
}

std::vector<std::string> XdgEnvironment::Variables() const {
    std::vector<std::string> variables;
    for (const auto& [name, value] : variables_) {
        variables.push_back(name + "=" + value);
    }
    return variables;
}

}  // namespace korvextest
