/*
 * Converts text between UTF-16 and the ANSI code page (CP_ACP), and compares UTF-16 text without
 * regard to case. Each conversion asks for the length first, then allocates and converts; explicit
 * lengths mean that a view needs no terminator and the result counts none. Empty input returns
 * early, because the API refuses a zero length. Where Narrow accepts replaced characters,
 * NarrowExactly gives nullopt. The suffix and equality tests rest on CompareNoCase.
 */
#include "CodePage.h"

#include <windows.h>

namespace oxbel {
namespace korvex {
namespace windows {

std::wstring Widen(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int narrowLength = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, wide.data(), length);
    return wide;
}

std::optional<std::string> NarrowExactly(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    const int wideLength = static_cast<int>(text.size());
    // UTF-8 has every character but takes neither the best-fit flag nor the
    // defaulted flag; an unpaired surrogate is what it cannot represent.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* defaultedOut = utf8 ? nullptr : &defaulted;
    const int length = WideCharToMultiByte(CP_ACP, flags, text.data(), wideLength, nullptr, 0,
                                           nullptr, defaultedOut);
    // The sizing call already reports a loss, so nothing is allocated for such text. Under UTF-8
    // an unpaired surrogate makes the length 0; under other code pages defaulted is set.
    if (length <= 0 || defaulted) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), wideLength, narrow.data(), length, nullptr,
                        defaultedOut);
    return narrow;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

// The API answers 1, 2 or 3 for less, equal or greater; taking off CSTR_EQUAL (2) gives -1, 0 or
// 1. The comparison is ordinal, so the order does not depend on the user's locale.
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) -
           CSTR_EQUAL;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareNoCase(a, b) == 0;
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() &&
           EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
