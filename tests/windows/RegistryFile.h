// The text of a .reg file, for `reg import`: keys removed, then values set.
#ifndef KORVEX_TESTS_WINDOWS_REGISTRYFILE_H
#define KORVEX_TESTS_WINDOWS_REGISTRYFILE_H

#include <string>
#include <vector>

namespace korvextest {

struct RegistryValue {
    std::string key;   // the whole key, HKEY_... first, UTF-8
    std::string name;  // empty for the default value
    std::string type;  // REG_SZ, REG_EXPAND_SZ or REG_DWORD
    std::string data;  // UTF-8 (characters of the Basic Multilingual Plane)
};

// The file's bytes (UTF-16 with its byte-order mark): each of `removed` (whole
// keys) deleted with its subkeys, then each value written.
std::string RegistryFile(const std::vector<std::string>& removed,
                         const std::vector<RegistryValue>& values);

// UTF-8 (of the Basic Multilingual Plane) as UTF-16.
std::u16string Utf16(const std::string& utf8);

}  // namespace korvextest

#endif  // KORVEX_TESTS_WINDOWS_REGISTRYFILE_H
