/*
 * Builds the registry text in UTF-8 and converts it to UTF-16 in one step at the end. Removals
 * come before values, so a value may be written below a key that the same import has just cleared.
 * Only expandable strings are converted earlier, because their UTF-16 bytes are spelled out in the
 * text.
 */
#include "RegistryFile.h"

#include <sstream>

namespace korvextest {
namespace {

// A REG_EXPAND_SZ as the hex(2) bytes of its UTF-16 text and terminator.
std::string Hex(const std::u16string& text) {
    std::ostringstream hex;
    hex << std::hex;
    for (char16_t unit : text) {
        // Low byte first: "A" gives "41,0,". Both operands are promoted to int, so they print as
        // numbers, not characters.
        hex << (unit & 0xff) << "," << (unit >> 8) << ",";
    }
    hex << "0,0";
    return hex.str();
}

std::string Quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::u16string Utf16(const std::string& utf8) {
    std::u16string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : 3;
        // The lead byte gives its low bits and each following byte six more: c3 a9 becomes (3 <<
        // 6) | 0x29 = 0xe9.
        char16_t unit = length == 1 ? c : length == 2 ? (c & 0x1f) : (c & 0x0f);
        for (int k = 1; k < length; ++k) {
            unit = static_cast<char16_t>((unit << 6) | (utf8[i + k] & 0x3f));
        }
        text.push_back(unit);
        i += length;
    }
    return text;
}

std::string RegistryFile(const std::vector<std::string>& removed,
                         const std::vector<RegistryValue>& values) {
    std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const std::string& key : removed) {
        reg += "[-" + key + "]\r\n";
    }
    for (const RegistryValue& value : values) {
        reg += "\r\n[" + value.key + "]\r\n";
        reg += (value.name.empty() ? "@" : Quote(value.name)) + "=";
        if (value.type == "REG_SZ") {
            reg += Quote(value.data);
        } else if (value.type == "REG_EXPAND_SZ") {
            reg += "hex(2):" + Hex(Utf16(value.data));
        } else {
            // The data is hexadecimal digits, at most eight, since the padding length is unsigned:
            // "1" becomes "00000001".
            reg += "dword:" + std::string(8 - value.data.size(), '0') + value.data;
        }
        reg += "\r\n";
    }
    const std::u16string wide = u"\xfeff" + Utf16(reg);
    // The length is passed because every ASCII character has a zero byte, which would end a C
    // string.
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

}  // namespace korvextest
