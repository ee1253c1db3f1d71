// The controller contract against the Linux library, through
// KorvexContractProbe over a catalog of two desktop entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ContractTable.h"
#include "DesktopEntry.h"
#include "FixtureTree.h"
#include "XdgEnvironment.h"

namespace {

using korvextest::ContractRow;
using korvextest::ContractTable;
using korvextest::ExpectedAnswers;

class LinuxContract : public testing::TestWithParam<ContractRow> {};

// Each row builds its own directory tree and starts its own probe process, so neither files nor
// controller state pass between rows.
TEST_P(LinuxContract, GivesTheContractsAnswers) {
    korvextest::FixtureTree tree("/tmp/korvex-contract-");
    // Both entries run this one program. The expected path is its full location, without the %U
    // that follows it in alpha's entry.
    tree.Program("bin/alpha-program");
    tree.File("data/applications/alpha.desktop",
              korvextest::DesktopEntry().Name("Alpha App").Exec("alpha-program %U").Text());
    tree.File("data/applications/beta.desktop",
              korvextest::DesktopEntry().Name("Beta App").Exec("alpha-program").Text());
    korvextest::ChildOptions options;
    // The data and program directories all point into the tree, so that entries installed on the
    // machine do not join the list and change its count of 2.
    options.environment = korvextest::XdgEnvironment()
                              .Home(tree.Root())
                              .DataHome(tree.Path("data"))
                              .DataDirs({tree.Path("none")})
                              .Path({tree.Path("bin")})
                              .Variables();
    std::vector<std::string> argv = {KORVEX_CONTRACT_PROBE};
    // Each call stays one argument, spaces included, because the probe turns each argument after
    // the first into one call.
    argv.insert(argv.end(), GetParam().calls.begin(), GetParam().calls.end());
    const korvextest::ChildResult result = korvextest::RunChild(argv, options);
    // The probe ends with 1 when it gets no controller; stopping here shows its output instead of
    // a confusing mismatch of answers.
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(korvextest::Lines(result.out),
              ExpectedAnswers(GetParam(), tree.Path("bin/alpha-program"), "Alpha App"));
}

INSTANTIATE_TEST_SUITE_P(Table, LinuxContract, testing::ValuesIn(ContractTable()),
                         [](const testing::TestParamInfo<ContractRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
