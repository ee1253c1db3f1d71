// The key-file format of desktop entries, read as GLib's GKeyFile reads it
// (g_key_file_load_from_data without flags): which files it refuses, the
// first group, the keys of one group, and the string and boolean forms of a
// value.  Uses the standard library only: no file, process or environment
// access.
#ifndef OXBEL_KORVEX_XDG_KEYFILE_H
#define OXBEL_KORVEX_XDG_KEYFILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {
namespace xdg {

// A key and its value as the file gives it (escapes not undone), both
// referring to the text read.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// What a key file holds of one group.
struct KeyFileGroup {
    std::string_view startGroup;  // the first group's name; empty without a group
    std::vector<KeyValue> keys;   // the group's keys in file order, a key's later value last
};

// Reads text as GKeyFile does; false where it refuses the file: a line that is
// not a group, a key-value pair, a comment or blank; an invalid group or key
// name; a key before the first group; an Encoding other than UTF-8 in the
// first group.  Lines end at "\n" (one "\r" before it is dropped); a NUL byte
// ends what a line's group name, key and value hold, as it ends a C string.
// Only the keys of the groups named group are kept (a group named twice is
// one group).
bool ReadKeyFile(std::string_view text, std::string_view group, KeyFileGroup& read);

// Reads text as ReadKeyFile does, but keeps of the group only the value that
// FindKey would give each of the count keys: values[i] for keys[i], nullopt
// where the group has none.
bool ReadKeyFileValues(std::string_view text, std::string_view group, const std::string_view* keys,
                       std::size_t count, std::string_view& startGroup,
                       std::optional<std::string_view>* values);

// The value the group gives key (the last one), or nullopt.
std::optional<std::string_view> FindKey(const KeyFileGroup& group, std::string_view key);

// A value as g_key_file_get_string gives it: nullopt when it is not UTF-8,
// else its escapes undone (\s \n \t \r \\); an unknown escape stays as it is
// and a backslash at the end goes.
std::optional<std::string> KeyFileString(std::string_view value);

// A value as g_key_file_get_boolean gives it: true for "true" or "1" with any
// trailing blanks; anything else is false.
bool KeyFileBoolean(std::string_view value);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_KEYFILE_H
