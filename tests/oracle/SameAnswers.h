// Whether the library's reader and GLib's give the same answers on one entry
// text: offered or not, and every field the list, the path, the launch and
// the running check use, for both sets of keys.
#ifndef OXBEL_KORVEX_TESTS_SAMEANSWERS_H
#define OXBEL_KORVEX_TESTS_SAMEANSWERS_H

#include <string>
#include <string_view>
#include <vector>

#include "xdg/DesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace oracle {

// "prog" and "tryprog" are found, by name or as /oracle/bin/NAME.
std::string FindOracleProgram(const std::string& program);

// Empty when both readers agree on text; else what differs, for a message.
// languages are the reader's language names, which must be what
// g_get_language_names gives in this process.
std::string CompareWithGlib(std::string_view text, const std::vector<std::string>& languages);

// Whether the library's reader offers text (with FindOracleProgram).
bool Offered(std::string_view text);

}  // namespace oracle
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_TESTS_SAMEANSWERS_H
