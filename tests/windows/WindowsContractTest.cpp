// The controller contract against KorvexControl.dll under wine, through
// KorvexContractProbe.exe, in a prefix of its own whose App Paths hold exactly
// the table's two entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ContractTable.h"
#include "TestFiles.h"

namespace {

using korvextest::ChildResult;
using korvextest::ContractRow;
using korvextest::ContractTable;
using korvextest::ExpectedAnswers;

const std::string kProbe = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexContractProbe.exe";
const std::string kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const std::string kAlphaPath = "C:\\korvex-contract\\alpha.exe";

ChildResult Wine(std::vector<std::string> words) {
    words.insert(words.begin(), KORVEX_WINE);
    korvextest::ChildOptions options;
    options.environment = korvextest::WineEnvironment(KORVEX_CONTRACT_WINEPREFIX, {});
    return korvextest::RunChild(words, options);
}

class WindowsContract : public testing::TestWithParam<ContractRow> {
  protected:
    // The prefix's own entries (wine registers some) go, so that the list is
    // the table's.  Idempotent: every test process of the table does it.
    static void SetUpTestSuite() {
        for (const char* hive : {"HKCU", "HKLM"}) {
            Wine({"reg", "delete", std::string(hive) + "\\" + kAppPaths, "/f"});
        }
        for (const char* name : {"alpha", "beta"}) {
            const ChildResult added =
                Wine({"reg", "add", "HKCU\\" + kAppPaths + "\\" + name + ".exe", "/ve", "/t",
                      "REG_SZ", "/d", "C:\\korvex-contract\\" + std::string(name) + ".exe", "/f"});
            ASSERT_EQ(added.status, 0) << added.out << added.err;
        }
        const std::string folder = KORVEX_CONTRACT_WINEPREFIX "/drive_c/korvex-contract";
        std::filesystem::create_directories(folder);
        korvextest::WriteFile(folder + "/alpha.exe", "MZ");
        korvextest::WriteFile(folder + "/beta.exe", "MZ");
    }
};

TEST_P(WindowsContract, GivesTheContractsAnswers) {
    std::vector<std::string> words = {kProbe};
    words.insert(words.end(), GetParam().calls.begin(), GetParam().calls.end());
    const ChildResult result = Wine(words);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The display name is the name as the entry spells it.
    EXPECT_EQ(korvextest::Lines(result.out), ExpectedAnswers(GetParam(), kAlphaPath, "alpha"));
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsContract, testing::ValuesIn(ContractTable()),
                         [](const testing::TestParamInfo<ContractRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
