/*
 * Splits each line at its first '=', so a value may hold more of them; a line without one is
 * skipped, and a repeated name keeps its last value.
 */
#include "LaunchRecord.h"

#include <sstream>

namespace korvextest {

std::map<std::string, std::string> ParseLaunchRecord(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string::size_type equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

}  // namespace korvextest
