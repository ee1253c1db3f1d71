// The specifier rule.  Uses the standard library only.
#include "Specifier.h"

namespace oxbel {
namespace korvex {
namespace xdg {

bool IsUsableSpecifier(std::string_view specifier) {
    if (specifier.empty() || specifier.find("..") != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < specifier.size(); ++i) {
        const auto byte = static_cast<unsigned char>(specifier[i]);
        if (byte < 0x20 || byte == 0x7f || byte == ',' || byte == '/') {
            return false;
        }
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        if (byte == 0xc2 && i + 1 < specifier.size()) {
            const auto next = static_cast<unsigned char>(specifier[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
