// UTF-8 as GLib checks it in key files: whether a text is valid, and whether
// a character may stand in a key's locale.  Uses the standard library only:
// no file, process or environment access.
#ifndef OXBEL_KORVEX_XDG_UTF8_H
#define OXBEL_KORVEX_XDG_UTF8_H

#include <cstdint>
#include <string_view>

namespace oxbel {
namespace korvex {
namespace xdg {

// Whether text is UTF-8 as RFC 3629 defines it (no overlong forms, no
// surrogates, nothing past U+10FFFF), as g_utf8_validate checks a string.
bool IsValidUtf8(std::string_view text);

// The code point that text starts with, when it starts with one valid UTF-8
// character other than U+0000; else kNotACharacter.
constexpr std::uint32_t kNotACharacter = 0xFFFFFFFF;
std::uint32_t FirstCharacter(std::string_view text);

// Whether a code point is a letter or a digit as g_unichar_isalnum says (the
// Unicode categories L*, Nd, Nl and No).
bool IsUnicodeAlnum(std::uint32_t character);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_UTF8_H
