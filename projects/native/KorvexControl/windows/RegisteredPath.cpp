/*
 * Turns a registered value into an absolute program path by text rules alone. ExpandReferences
 * fills in variables through the caller's lookup; ProgramOf expands nothing itself, so a value
 * with references goes through ExpandReferences first. ProgramOf then strips the enclosing quotes
 * and relies on IsAbsolutePath for the form of the path.
 */
#include "RegisteredPath.h"

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Folds ASCII letters only, which is enough for the prefixes compared here.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// "C:\" and what follows.
bool IsDrivePath(std::wstring_view path) {
    const auto letter = [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    };
    return path.size() >= 3 && letter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
}

// "server\share" and what follows, after the leading separators.
bool IsSharePath(std::wstring_view path) {
    // For "server\share" the scan stops at 6 and the character at 7 begins the share. "server\"
    // has nothing at 7, and "\share" leaves the server empty; both fail.
    std::size_t server = 0;
    while (server < path.size() && !IsSeparator(path[server])) {
        ++server;
    }
    return server > 0 && server + 1 < path.size() && !IsSeparator(path[server + 1]);
}

}  // namespace

std::optional<std::wstring> ExpandReferences(std::wstring_view value,
                                             const VariableLookup& lookup) {
    std::wstring expanded;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t open = value.find(L'%', at);
        const std::size_t close =
            open == std::wstring_view::npos ? open : value.find(L'%', open + 1);
        if (close == std::wstring_view::npos) {
            expanded.append(value.substr(at));
            break;
        }
        expanded.append(value.substr(at, open - at));
        const std::wstring name(value.substr(open + 1, close - open - 1));
        std::optional<std::wstring> variable;
        // "%%" gives an empty name, which is kept as both signs without a lookup.
        if (!name.empty()) {
            variable = lookup(name);
        }
        if (variable) {
            expanded.append(*variable);
        } else {
            expanded.append(value.substr(open, close - open + 1));
        }
        // Continues after the closing sign, so inserted text is never expanded again. With A
        // undefined, "%A%B%" keeps "%A%", then "B%" holds a lone sign and B is not looked up.
        at = close + 1;
        if (expanded.size() > kMaxPath) {
            return std::nullopt;
        }
    }
    // Covers the tail appended just before the break, which skips the check inside the loop.
    if (expanded.size() > kMaxPath) {
        return std::nullopt;
    }
    return expanded;
}

bool IsAbsolutePath(std::wstring_view path) {
    // Tested before the plain share form, which would take "\\?\C:\a" for server "?" and share
    // "C:".
    if (StartsWithNoCase(path, L"\\\\?\\") || StartsWithNoCase(path, L"\\\\.\\")) {
        const std::wstring_view rest = path.substr(4);
        return StartsWithNoCase(rest, L"UNC\\") ? IsSharePath(rest.substr(4)) : IsDrivePath(rest);
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        return IsSharePath(path.substr(2));
    }
    return IsDrivePath(path);
}

std::optional<std::wstring> ProgramOf(std::wstring_view value) {
    // The size test keeps a single quote from counting as both ends.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        value = value.substr(1, value.size() - 2);
    }
    // A quote is no file name's, and would end the quoted program of the
    // command line early.
    if (value.empty() || value.find(L'"') != std::wstring_view::npos || value.size() > kMaxPath ||
        !IsAbsolutePath(value)) {
        return std::nullopt;
    }
    std::size_t component = 0;
    for (const wchar_t c : value) {
        // Restarts at each separator: a name of 255 characters passes, the 256th refuses the path.
        component = IsSeparator(c) ? 0 : component + 1;
        if (component > kMaxComponent) {
            return std::nullopt;
        }
    }
    return std::wstring(value);
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
