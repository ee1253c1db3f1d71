// Which desktop-file IDs make specifiers: the text rule that the list and the
// lookup share.  Uses the standard library only: no file, process or
// environment access.
#ifndef OXBEL_KORVEX_XDG_SPECIFIER_H
#define OXBEL_KORVEX_XDG_SPECIFIER_H

#include <string_view>

namespace oxbel {
namespace korvex {
namespace xdg {

// Whether a specifier (a desktop-file ID without ".desktop") can be listed and
// looked up: not empty; no "," (the list's separator); no control character,
// which a terminal would act on: C0 (bytes below 0x20), DEL, or C1 in UTF-8
// (U+0080 to U+009F); no "/" and no "..", which could name a file outside the
// applications folders.  Bytes 0x80 to 0x9F that are not the UTF-8 form of a
// C1 character stay: they continue every non-ASCII character.
bool IsUsableSpecifier(std::string_view specifier);

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_XDG_SPECIFIER_H
