// Command-line splitting.  Uses the standard library only.
#include "ShellWords.h"

#include <cstring>
#include <utility>

namespace oxbel {
namespace korvex {
namespace xdg {

bool SplitShellWords(std::string_view text, std::vector<std::string>& words) {
    std::string word;
    // Kept apart from word.empty() so that '' or "" yields an empty word instead of none.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it is emptied before the next
                // word.
                word.clear();
                inWord = false;
            }
        } else if (c == '\\') {
            if (++i == text.size()) {
                return false;
            }
            if (text[i] != '\n') {  // a backslash-newline joins lines
                word += text[i];
                inWord = true;
            }
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) {
                return false;
            }
            word.append(text.substr(i + 1, end - i - 1));
            inWord = true;
            // The outer loop's increment then steps past the closing quote.
            i = end;
        } else if (c == '"') {
            inWord = true;
            for (++i;; ++i) {
                if (i == text.size()) {
                    return false;
                }
                if (text[i] == '"') {
                    break;
                }
                // Inside double quotes a backslash quotes only these (strchr
                // would also match a NUL byte, the string's terminator).
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\0' &&
                    std::strchr("$`\"\\\n", text[i + 1]) != nullptr) {
                    // The backslash is skipped and the character after it is appended below,
                    // except a newline, which is dropped too. Before any other character the
                    // backslash itself stays in the word.
                    if (text[++i] == '\n') {
                        continue;
                    }
                }
                word += text[i];
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return true;
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
