// The whole environment of a program under test.
#ifndef KORVEX_TESTS_SUPPORT_XDGENVIRONMENT_H
#define KORVEX_TESTS_SUPPORT_XDGENVIRONMENT_H

#include <string>
#include <utility>
#include <vector>

namespace korvextest {

// Starts with LANG and LC_ALL as C.UTF-8 and LANGUAGE as C, so that no answer
// depends on the caller's locale; HOME, the XDG folders and PATH are what the
// test gives, and nothing else is inherited.
class XdgEnvironment {
  public:
    XdgEnvironment();

    XdgEnvironment& Home(const std::string& folder) { return Set("HOME", folder); }
    XdgEnvironment& DataHome(const std::string& folder) { return Set("XDG_DATA_HOME", folder); }
    // Joined with colons.
    XdgEnvironment& DataDirs(const std::vector<std::string>& folders);
    XdgEnvironment& Path(const std::vector<std::string>& folders);

    // Replaces NAME's value, or adds NAME; the value is taken as it is.
    XdgEnvironment& Set(const std::string& name, const std::string& value);
    XdgEnvironment& Unset(const std::string& name);

    // NAME=VALUE each, as ChildOptions::environment takes them.
    std::vector<std::string> Variables() const;

  private:
    std::vector<std::pair<std::string, std::string>> variables_;
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_XDGENVIRONMENT_H
