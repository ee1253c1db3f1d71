// The controller contract against the Linux library, through
// KorvexContractProbe over a catalog of two desktop entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ContractTable.h"
#include "TestFiles.h"

namespace {

using korvextest::ContractRow;
using korvextest::ContractTable;
using korvextest::ExpectedAnswers;
using korvextest::TemporaryFolder;
using korvextest::WriteFile;

class LinuxContract : public testing::TestWithParam<ContractRow> {};

TEST_P(LinuxContract, GivesTheContractsAnswers) {
    TemporaryFolder root("/tmp/korvex-contract-");
    const std::string bin = root.path() + "/bin";
    const std::string applications = root.path() + "/data/applications";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(applications);
    WriteFile(bin + "/alpha-program", "#!/bin/true\n", 0755);
    WriteFile(applications + "/alpha.desktop",
              "[Desktop Entry]\nType=Application\nName=Alpha App\nExec=alpha-program %U\n");
    WriteFile(applications + "/beta.desktop",
              "[Desktop Entry]\nType=Application\nName=Beta App\nExec=alpha-program\n");
    korvextest::ChildOptions options;
    options.environment = {"HOME=" + root.path(), "XDG_DATA_HOME=" + root.path() + "/data",
                           "XDG_DATA_DIRS=" + root.path() + "/none", "PATH=" + bin, "LC_ALL=C"};
    std::vector<std::string> argv = {KORVEX_CONTRACT_PROBE};
    argv.insert(argv.end(), GetParam().calls.begin(), GetParam().calls.end());
    const korvextest::ChildResult result = korvextest::RunChild(argv, options);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(korvextest::Lines(result.out),
              ExpectedAnswers(GetParam(), bin + "/alpha-program", "Alpha App"));
}

INSTANTIATE_TEST_SUITE_P(Table, LinuxContract, testing::ValuesIn(ContractTable()),
                         [](const testing::TestParamInfo<ContractRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
