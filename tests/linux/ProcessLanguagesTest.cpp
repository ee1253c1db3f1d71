// The process's language names from its environment and the system's alias
// file, against g_get_language_names in the same process.
#include "linux/ProcessLanguages.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "GlibDesktopEntry.h"

namespace {

using oxbel::korvex::linux_backend::ProcessLanguageNames;
using oxbel::korvex::oracle::GlibLanguageNames;

TEST(ProcessLanguageNames, AreGlibsForEachVariable) {
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG; null is unset.
    const struct {
        const char* values[4];
    } cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}},
        {{nullptr, nullptr, nullptr, "fr_CA.UTF-8"}},
        {{nullptr, nullptr, "pt_BR", "fr_CA.UTF-8"}},
        {{nullptr, "de_AT.UTF-8@euro", "pt_BR", "fr_CA.UTF-8"}},
        {{"", "", "", "sv_SE"}},
        {{"nb:deutsch:", "de_AT", nullptr, nullptr}},
        {{"C", "de_AT", nullptr, nullptr}},
        {{"sr@latin:zh_TW.Big5", nullptr, nullptr, nullptr}},
    };
    const char* const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            if (c.values[i] != nullptr) {
                setenv(names[i], c.values[i], 1);
            } else {
                unsetenv(names[i]);
            }
        }
        EXPECT_EQ(ProcessLanguageNames(), GlibLanguageNames())
            << (c.values[0] ? c.values[0] : "-") << " " << (c.values[1] ? c.values[1] : "-");
    }
}

}  // namespace
