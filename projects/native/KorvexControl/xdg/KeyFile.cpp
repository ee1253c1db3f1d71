// Key-file reading.  Uses the standard library only.  The line rules follow
// GLib's gkeyfile.c step by step, NUL bytes included: a line is handled as the
// C string GLib makes of it, so its checks stop at the first NUL while a few
// of its steps (a group line's last "]", a value's length) see the whole line.
#include "KeyFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Utf8.h"

namespace oxbel {
namespace korvex {
namespace xdg {
namespace {

// g_ascii_isspace: a vertical tab is not a space.
bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One line as a C string: its bytes, then the terminating NUL.
class Line {
  public:
    explicit Line(std::string_view text) : text_(text) {}

    std::size_t size() const { return text_.size(); }
    char operator[](std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
    std::string_view Substr(std::size_t at, std::size_t length) const {
        return text_.substr(at, length);
    }
    // The bytes from at to before end, cut at the first NUL (g_strndup).
    std::string_view Strndup(std::size_t at, std::size_t end) const {
        const std::string_view part = text_.substr(at, end - at);
        return part.substr(0, part.find('\0'));
    }
    // The position of the first c in the C string from at, or npos.
    std::size_t Strchr(std::size_t at, char c) const {
        for (; at < text_.size() && text_[at] != '\0'; ++at) {
            if (text_[at] == c) {
                return at;
            }
        }
        return std::string_view::npos;
    }
    // g_utf8_find_next_char without an end: past at and its continuation bytes.
    std::size_t NextChar(std::size_t at) const {
        for (++at; IsContinuation((*this)[at]); ++at) {
        }
        return at;
    }

  private:
    std::string_view text_;
};

bool IsGroupName(std::string_view name) {
    const Line line(name);
    std::size_t q = 0;
    while (line[q] != '\0' && line[q] != ']' && line[q] != '[' && !IsAsciiControl(line[q])) {
        q = line.NextChar(q);
    }
    return q == name.size() && q != 0;
}

bool IsLocaleChar(std::string_view rest) {
    const char c = rest[0];
    if (static_cast<unsigned char>(c) < 0x80) {  // ASCII, as locales are: no table needed
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '-' || c == '_' || c == '.' || c == '@';
    }
    return IsUnicodeAlnum(FirstCharacter(rest));
}

// g_key_file_is_key_name on key (which holds no NUL and is followed in its
// line by a blank or "=").
bool IsKeyName(std::string_view key) {
    const std::size_t end = key.size();
    // g_utf8_find_next_char with an end, where the end stands for NULL.
    const auto next = [&](std::size_t q) {
        for (++q; q < end && IsContinuation(key[q]); ++q) {
        }
        return q;
    };
    std::size_t q = 0;
    while (q < end && key[q] != '=' && key[q] != '[' && key[q] != ']') {
        q = next(q);
    }
    if (q == 0 || key[0] == ' ' || key[q - 1] == ' ') {
        return false;
    }
    if (q < end && key[q] == '[') {
        ++q;
        while (q < end && IsLocaleChar(key.substr(q))) {
            q = next(q);
        }
        if (q == end || key[q] != ']') {
            return false;
        }
        ++q;
    }
    return q >= end;
}

// The characters of a plain key line's key and locale, by byte.
enum PlainChar : unsigned char { kNotPlain, kPlainKey, kPlainLocale };

struct PlainCharTable {
    PlainChar of[256];
};

constexpr PlainCharTable MakePlainChars() {
    PlainCharTable table{};
    for (int c = 0; c < 256; ++c) {
        const bool key =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        const bool locale = c == '_' || c == '.' || c == '@';
        table.of[c] = key ? kPlainKey : locale ? kPlainLocale : kNotPlain;
    }
    return table;
}

constexpr PlainCharTable kPlainCharTable = MakePlainChars();
constexpr const PlainChar* kPlainChars = kPlainCharTable.of;

// The line rules; keep(key, value) is given each key of the groups named group.
template <typename Keep>
class Reader {
  public:
    Reader(std::string_view group, std::string_view& startGroup, Keep& keep)
        : wanted_(group), startGroup_(startGroup), keep_(keep) {}

    // The usual key line, "Key=value" or "Key[locale]=value" with a key of
    // ASCII letters, digits and "-" and an ASCII locale, in a text without
    // NUL: read in one pass, with ParseLine's answer in loaded.  False for
    // any other line, which ParseLine reads.
    bool ParsePlainKeyValue(std::string_view line, bool& loaded) {
        const std::size_t size = line.size();
        std::size_t q = 0;
        while (q < size && IsPlainKeyChar(line[q])) {
            ++q;
        }
        if (q == 0 || q == size) {
            return false;
        }
        if (line[q] == '[') {
            for (++q; q < size && IsPlainLocaleChar(line[q]); ++q) {
            }
            if (q == size || line[q] != ']') {
                return false;
            }
            ++q;
        }
        if (q == size || line[q] != '=') {
            return false;
        }
        const std::string_view key = line.substr(0, q);
        std::size_t valueStart = q + 1;
        while (valueStart < size && IsAsciiSpace(line[valueStart])) {
            ++valueStart;
        }
        const std::string_view value = line.substr(valueStart);
        loaded = inGroup_ && !(inStartGroup_ && key == "Encoding" && !IsUtf8Name(value));
        if (loaded && inWanted_) {
            keep_(key, value);
        }
        return true;
    }

    // False where GKeyFile fails to load the file.
    bool ParseLine(const Line& line) {
        std::size_t start = 0;
        while (IsAsciiSpace(line[start])) {
            ++start;
        }
        if (line[start] == '#' || line[start] == '\0') {
            return true;  // a comment or a blank line
        }
        if (IsGroupLine(line, start)) {
            return ParseGroup(line, start);
        }
        const std::size_t equals = line.Strchr(start, '=');
        if (equals != std::string_view::npos && line[start] != '=') {
            return ParseKeyValue(line, start, equals);
        }
        return false;
    }

  private:
    static bool IsPlainKeyChar(char c) {
        return kPlainChars[static_cast<unsigned char>(c)] == kPlainKey;
    }

    // The ASCII characters of IsLocaleChar.
    static bool IsPlainLocaleChar(char c) {
        return kPlainChars[static_cast<unsigned char>(c)] != kNotPlain;
    }

    static bool IsGroupLine(const Line& line, std::size_t at) {
        if (line[at] != '[') {
            return false;
        }
        ++at;
        while (line[at] != '\0' && line[at] != ']') {
            at = line.NextChar(at);
        }
        if (line[at] != ']') {
            return false;
        }
        // Blanks after the "]" are accepted.
        at = line.NextChar(at);
        while (line[at] == ' ' || line[at] == '\t') {
            at = line.NextChar(at);
        }
        return line[at] == '\0';
    }

    bool ParseGroup(const Line& line, std::size_t start) {
        // The name ends at the line's last "]", past any NUL.
        std::size_t end = line.size() - 1;
        while (line[end] != ']') {
            --end;
        }
        const std::string_view name = line.Strndup(start + 1, end);
        if (!IsGroupName(name)) {
            return false;
        }
        if (!started_) {
            started_ = true;
            startGroup_ = name;
        }
        inStartGroup_ = name == startGroup_;
        inWanted_ = name == wanted_;
        inGroup_ = true;
        return true;
    }

    bool ParseKeyValue(const Line& line, std::size_t start, std::size_t equals) {
        if (!inGroup_) {
            return false;  // a key before the first group
        }
        std::size_t keyEnd = equals - 1;
        while (IsAsciiSpace(line[keyEnd])) {
            --keyEnd;
        }
        const std::string_view key = line.Substr(start, keyEnd + 1 - start);
        if (!IsKeyName(key)) {
            return false;
        }
        std::size_t valueStart = equals + 1;
        while (IsAsciiSpace(line[valueStart])) {
            ++valueStart;
        }
        if (inStartGroup_ && key == "Encoding" &&
            !IsUtf8Name(line.Substr(valueStart, line.size()))) {
            return false;
        }
        if (inWanted_) {
            keep_(key, line.Strndup(valueStart, line.size()));
        }
        return true;
    }

    // "UTF-8" in any case, as the whole of what follows the "=".
    static bool IsUtf8Name(std::string_view value) {
        constexpr std::string_view kUtf8 = "utf-8";
        if (value.size() != kUtf8.size()) {
            return false;
        }
        for (std::size_t i = 0; i < kUtf8.size(); ++i) {
            if (AsciiLower(value[i]) != kUtf8[i]) {
                return false;
            }
        }
        return true;
    }

    std::string_view wanted_;
    std::string_view& startGroup_;
    Keep& keep_;
    bool started_ = false;
    bool inGroup_ = false;  // past the first group line
    bool inStartGroup_ = false;
    bool inWanted_ = false;
};

template <typename Keep>
bool ReadLines(std::string_view text, std::string_view group, std::string_view& startGroup,
               Keep& keep) {
    Reader<Keep> reader(group, startGroup, keep);
    // Without a NUL, no line needs the C-string rules.
    const bool plain = text.find('\0') == std::string_view::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        std::string_view line = text.substr(at, newline - at);
        if (newline == std::string_view::npos) {
            at = text.size();  // the last line keeps a final "\r"
        } else {
            at = newline + 1;
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
        }
        if (line.empty()) {
            continue;
        }
        bool loaded = false;
        if (!(plain && reader.ParsePlainKeyValue(line, loaded))) {
            loaded = reader.ParseLine(Line(line));
        }
        if (!loaded) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadKeyFile(std::string_view text, std::string_view group, KeyFileGroup& read) {
    read = KeyFileGroup();
    auto keep = [&](std::string_view key, std::string_view value) {
        read.keys.push_back({key, value});
    };
    if (!ReadLines(text, group, read.startGroup, keep)) {
        read = KeyFileGroup();
        return false;
    }
    return true;
}

bool ReadKeyFileValues(std::string_view text, std::string_view group, const std::string_view* keys,
                       std::size_t count, std::string_view& startGroup,
                       std::optional<std::string_view>* values) {
    startGroup = {};
    std::fill(values, values + count, std::nullopt);
    auto keep = [&](std::string_view key, std::string_view value) {
        for (std::size_t i = 0; i < count; ++i) {
            // The first byte tells most keys of one size apart.
            if (key.size() == keys[i].size() && key[0] == keys[i][0] && key == keys[i]) {
                values[i] = value;
                return;
            }
        }
    };
    if (!ReadLines(text, group, startGroup, keep)) {
        startGroup = {};
        std::fill(values, values + count, std::nullopt);
        return false;
    }
    return true;
}

std::optional<std::string_view> FindKey(const KeyFileGroup& group, std::string_view key) {
    for (auto pair = group.keys.rbegin(); pair != group.keys.rend(); ++pair) {
        if (pair->key == key) {
            return pair->value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> KeyFileString(std::string_view value) {
    if (!IsValidUtf8(value)) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\') {
            result += value[at];
            continue;
        }
        if (++at == value.size()) {
            break;  // a backslash at the end goes
        }
        switch (value[at]) {
            case 's':
                result += ' ';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'r':
                result += '\r';
                break;
            case '\\':
                result += '\\';
                break;
            default:
                result += '\\';
                result += value[at];
                break;
        }
    }
    return result;
}

bool KeyFileBoolean(std::string_view value) {
    std::size_t length = value.size();
    while (length > 0 && IsAsciiSpace(value[length - 1])) {
        --length;
    }
    value = value.substr(0, length);
    return value == "true" || value == "1";
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
