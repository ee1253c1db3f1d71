// UTF-8 checks.  Uses the standard library only.
#include "Utf8.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace oxbel {
namespace korvex {
namespace xdg {
namespace {

struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

constexpr Range kAlnum[] = {
#include "UnicodeAlnum.inc"
};

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid character at text's start, or 0.
std::size_t CharacterLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t at = 2; at < length; ++at) {
        if (!IsContinuation(byte(at))) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = CharacterLength(text.substr(at));
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::uint32_t FirstCharacter(std::string_view text) {
    if (text.empty() || text[0] == '\0') {
        return kNotACharacter;
    }
    const std::size_t length = CharacterLength(text);
    if (length == 0) {
        return kNotACharacter;
    }
    constexpr unsigned char kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t character = static_cast<unsigned char>(text[0]) & kLeadMasks[length];
    for (std::size_t at = 1; at < length; ++at) {
        character = (character << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
    }
    return character;
}

bool IsUnicodeAlnum(std::uint32_t character) {
    const Range* after =
        std::upper_bound(std::begin(kAlnum), std::end(kAlnum), character,
                         [](std::uint32_t c, const Range& range) { return c < range.first; });
    return after != std::begin(kAlnum) && character <= std::prev(after)->last;
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
