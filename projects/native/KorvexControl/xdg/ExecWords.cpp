// Exec line splitting.  Uses the standard library only.  The two passes are
// those of GLib's gshell.c: tokens with their quotes kept, then each token
// unquoted.
#include "ExecWords.h"

#include <cstddef>
#include <string>

namespace oxbel {
namespace korvex {
namespace xdg {
namespace {

// A C string: its bytes up to the first NUL, then NUL.
class CString {
  public:
    explicit CString(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}
    char operator[](std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
    std::size_t size() const { return text_.size(); }

  private:
    std::string_view text_;
};

// The tokens of the line, quotes and backslashes kept, each given to
// take(token) as it ends, until take returns false; false then, for an
// unclosed quote, a trailing backslash or a line without tokens.
template <typename Take>
bool Tokenize(const CString& line, Take take) {
    char quote = '\0';    // the open quote, '\\' after a backslash, '#' in a comment
    bool quoted = false;  // after an odd number of backslashes
    std::string token;
    bool inToken = false;  // a token may be empty only while it is built
    bool any = false;
    bool taken = true;
    const auto delimit = [&] {
        if (inToken && taken) {
            taken = take(std::string_view(token));
            any = true;
            token.clear();
            inToken = false;
        }
    };
    const auto append = [&](char c) {
        token += c;
        inToken = true;
    };
    for (std::size_t p = 0; p < line.size() && taken; ++p) {
        const char c = line[p];
        if (quote == '\\') {
            if (c != '\n') {  // a backslash-newline is nothing
                append('\\');
                append(c);
            }
            quote = '\0';
        } else if (quote == '#') {
            while (line[p] != '\0' && line[p] != '\n') {
                ++p;
            }
            quote = '\0';
            if (line[p] == '\0') {
                break;
            }
        } else if (quote != '\0') {
            if (c == quote && !(quote == '"' && quoted)) {
                quote = '\0';
            }
            append(c);
        } else {
            switch (c) {
                case '\n':
                    delimit();
                    break;
                case ' ':
                case '\t':
                    if (inToken && !token.empty()) {
                        delimit();
                    }
                    break;
                case '\'':
                case '"':
                    append(c);
                    quote = c;
                    break;
                case '\\':
                    quote = c;
                    break;
                case '#':
                    if (p == 0 || line[p - 1] == ' ' || line[p - 1] == '\n') {
                        quote = c;
                    } else {
                        append(c);
                    }
                    break;
                default:
                    append(c);
                    break;
            }
        }
        // line[p]: a comment moved p on.
        quoted = line[p] == '\\' ? !quoted : false;
    }
    delimit();
    return taken && quote == '\0' && any;
}

// One token with its quotes undone, as g_shell_unquote does.
bool Unquote(const CString& token, std::string& word) {
    std::size_t at = 0;
    while (token[at] != '\0') {
        while (token[at] != '\0' && token[at] != '"' && token[at] != '\'') {
            if (token[at] == '\\') {
                ++at;
                if (token[at] != '\0') {
                    if (token[at] != '\n') {
                        word += token[at];
                    }
                    ++at;
                }
            } else {
                word += token[at++];
            }
        }
        if (token[at] == '\0') {
            break;
        }
        const char quote = token[at++];
        bool closed = false;
        while (token[at] != '\0' && !closed) {
            const char c = token[at];
            if (c == quote) {
                closed = true;
                ++at;
            } else if (quote == '"' && c == '\\') {
                const char next = token[++at];
                if (next == '"' || next == '\\' || next == '`' || next == '$' || next == '\n') {
                    word += next;
                    ++at;
                } else {
                    word += '\\';
                }
            } else {
                word += c;
                ++at;
            }
        }
        if (!closed) {
            return false;
        }
    }
    return true;
}

// The usual line, without quotes, backslashes, comments or newlines: its
// words are its runs of other characters than blanks.  False for any other
// line (words then holds nothing of use).
bool SplitPlainWords(std::string_view line, std::vector<std::string>& words) {
    std::size_t start = 0;
    for (std::size_t at = 0; at <= line.size(); ++at) {
        const char c = at < line.size() ? line[at] : ' ';
        switch (c) {
            case '\'':
            case '"':
            case '\\':
            case '#':
            case '\n':
                return false;
            case ' ':
            case '\t':
                if (at > start) {
                    words.emplace_back(line.substr(start, at - start));
                }
                start = at + 1;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

bool SplitExecWords(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    const std::string_view text = line.substr(0, line.find('\0'));
    if (SplitPlainWords(text, words)) {
        return !words.empty();
    }
    words.clear();
    // Each token is unquoted as soon as it ends, so that no list of tokens is
    // kept: a failure of either pass gives the same answer.
    const bool split = Tokenize(CString(line), [&](std::string_view token) {
        words.emplace_back();
        return Unquote(CString(token), words.back());
    });
    if (!split) {
        words.clear();
    }
    return split;
}

}  // namespace xdg
}  // namespace korvex
}  // namespace oxbel
