// The text of a desktop entry for fixture trees.
#ifndef KORVEX_TESTS_SUPPORT_DESKTOPENTRY_H
#define KORVEX_TESTS_SUPPORT_DESKTOPENTRY_H

#include <string>

namespace korvextest {

// "[Desktop Entry]\nType=Application\n" and then the keys and lines in the order
// given: DesktopEntry().Name("App").Exec("prog %u").Text().
class DesktopEntry {
  public:
    DesktopEntry& Name(const std::string& name) { return Set("Name", name); }
    DesktopEntry& Exec(const std::string& exec) { return Set("Exec", exec); }

    // KEY=VALUE; a key given twice is written twice, as a hostile file would.
    DesktopEntry& Set(const std::string& key, const std::string& value) {
        text_ += key + "=" + value + "\n";
        return *this;
    }

    // Lines written as they are, ended by a newline when they are not.
    DesktopEntry& Lines(const std::string& lines) {
        text_ += lines;
        if (!lines.empty() && lines.back() != '\n') {
            text_ += '\n';
        }
        return *this;
    }

    const std::string& Text() const { return text_; }

  private:
    std::string text_ = "[Desktop Entry]\nType=Application\n";
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_SUPPORT_DESKTOPENTRY_H
