// The controller contract against a fake backend, in process: the table every
// library runs, and what only a scripted backend can show (a system that
// changes between calls, a backend that throws).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Backend.h"
#include "ContractCalls.h"
#include "ContractTable.h"
#include "Controller.h"

namespace {

using korvextest::ContractRow;
using korvextest::ContractTable;
using korvextest::ExpectedAnswers;
using korvextest::RunCalls;
using oxbel::korvex::Application;
using oxbel::korvex::Backend;
using oxbel::korvex::Controller;

// Serves a Controller from an in-memory system, so that its answers can be checked while that
// system changes or fails. A test owns a FakeSystem and gives the Controller a FakeBackend that
// refers to it, so an edit to the system shows at the next query that reaches the backend. The
// parameterized suite runs the shared table, while the FakeContractOnly tests mostly script
// changes between calls. Create gets its backend from MakeBackend, which reads createdSystem
// instead. A FakeSystem must outlive the controllers that read it.
struct FakeApplication {
    // These defaults are also what Lookup gives for an unknown specifier: not installed, with
    // empty texts.
    bool installed = false;
    std::string path;
    std::string displayName;
};

// What the fake system holds; tests change it between calls.
struct FakeSystem {
    std::vector<std::string> specifiers = {"alpha", "beta"};
    // Separate from the specifier list: changing one leaves the other as it was.
    std::map<std::string, FakeApplication> applications = {
        {"alpha", {true, "/opt/alpha/bin/alpha", "Alpha App"}},
        {"beta", {true, "/opt/beta/bin/beta", "Beta App"}},
    };
    // While true, every query to the backend throws from Fail.
    bool throws = false;
    // Counts the listings that succeeded; Specifiers calls Fail before it increments this.
    int listings = 0;
};

// Keeps a reference, not a copy, which is how a test's later edits reach a controller that already
// owns the backend.
class FakeBackend final : public Backend {
  public:
    explicit FakeBackend(FakeSystem& system) : system_(system) {}

    std::vector<std::string> Specifiers() override {
        Fail();
        ++system_.listings;
        return system_.specifiers;
    }
    Application Find(std::string_view specifier) override {
        const FakeApplication application = Lookup(specifier);
        return {application.installed, application.path};
    }
    std::string DisplayName(std::string_view specifier) override {
        return Lookup(specifier).displayName;
    }
    // Launching, running and ending all answer with the installed flag, and go through Find so
    // that they throw with the rest.
    bool Launch(std::string_view specifier, bool, std::string_view) override {
        return Find(specifier).installed;
    }
    bool IsRunning(std::string_view specifier) override { return Find(specifier).installed; }
    bool AskToEnd(std::string_view specifier) override { return Find(specifier).installed; }

  private:
    FakeApplication Lookup(std::string_view specifier) const {
        Fail();
        // Uses find, so looking up an unknown name adds no entry to the map.
        const auto found = system_.applications.find(std::string(specifier));
        return found != system_.applications.end() ? found->second : FakeApplication();
    }
    void Fail() const {
        if (system_.throws) {
            throw std::bad_alloc();
        }
    }
    FakeSystem& system_;
};

// Has static storage, so it is still there for a backend after the Create call that made it
// returns.
FakeSystem createdSystem;

}  // namespace

// Create's backend, as a platform would make it.
std::unique_ptr<Backend> oxbel::korvex::MakeBackend(std::string_view catalog) {
    // Only the empty catalog has a backend here; CreateRefusesWhatThePlatformHasNoCatalogFor
    // relies on the null.
    if (!catalog.empty()) {
        return nullptr;
    }
    return std::make_unique<FakeBackend>(createdSystem);
}

namespace {

class FakeContract : public testing::TestWithParam<ContractRow> {};

TEST_P(FakeContract, GivesTheContractsAnswers) {
    // A fresh system and controller for each row keep one row's measurements out of the next. The
    // system is declared first so that it is destroyed last.
    FakeSystem system;
    Controller controller(std::make_unique<FakeBackend>(system));
    // The path and name must match alpha's entry in FakeSystem, since the placeholders are filled
    // from them.
    EXPECT_EQ(RunCalls(controller, GetParam().calls),
              ExpectedAnswers(GetParam(), "/opt/alpha/bin/alpha", "Alpha App"));
}

// Names each test after its row instead of its index, so a failure points at the row.
INSTANTIATE_TEST_SUITE_P(Table, FakeContract, testing::ValuesIn(ContractTable()),
                         [](const testing::TestParamInfo<ContractRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(FakeContractOnly, FillWritesWhatTheSizeCallMeasured) {
    FakeSystem system;
    Controller controller(std::make_unique<FakeBackend>(system));
    const std::uint32_t size = controller.GetAppPathSize("alpha");
    // The new path needs 32 bytes with its terminator, but the caller was told 21, so the fill has
    // to write the old text.
    system.applications["alpha"].path = "/a/much/longer/path/than/before";
    // Room to spare, so that a fill of the new text fails here rather than
    // corrupting the heap.
    std::vector<char> buffer(size + 64);
    EXPECT_TRUE(controller.GetAppPath("alpha", buffer.data()));
    EXPECT_STREQ(buffer.data(), "/opt/alpha/bin/alpha");
}

// The caller sizes its buffer by the failed call's answer, 1.
TEST(FakeContractOnly, AFailedSizeCallLeavesOnlyTheEmptyTextToFill) {
    FakeSystem system;
    Controller controller(std::make_unique<FakeBackend>(system));
    // These successful measurements come first so that the failures below have something older to
    // displace.
    ASSERT_EQ(controller.GetAppPathSize("alpha"), 21u);
    ASSERT_EQ(controller.GetAppDisplayNameSize("alpha"), 10u);
    system.throws = true;
    ASSERT_EQ(controller.GetAppPathSize("alpha"), 1u);
    ASSERT_EQ(controller.GetAppDisplayNameSize("beta"), 1u);
    // The backend works again before the fills, so an empty result can only come from the failed
    // size calls, not from a new failure.
    system.throws = false;
    // Room to spare, so that a longer text fails here rather than corrupting the heap.
    for (const bool path : {true, false}) {
        // The 'x' bytes make the check depend on the fill writing a terminator itself.
        std::vector<char> buffer(64, 'x');
        EXPECT_FALSE(path ? controller.GetAppPath("alpha", buffer.data())
                          : controller.GetAppDisplayName("beta", buffer.data()));
        EXPECT_STREQ(buffer.data(), "") << (path ? "path" : "name");
    }
    // The next size call measures again.
    ASSERT_EQ(controller.GetAppPathSize("alpha"), 21u);
    std::vector<char> buffer(21);
    EXPECT_TRUE(controller.GetAppPath("alpha", buffer.data()));
    EXPECT_STREQ(buffer.data(), "/opt/alpha/bin/alpha");
}

TEST(FakeContractOnly, EverySizeCallLooksAnew) {
    FakeSystem system;
    Controller controller(std::make_unique<FakeBackend>(system));
    ASSERT_EQ(controller.GetAppPathSize("alpha"), 21u);
    ASSERT_TRUE(controller.IsAppInstalled("alpha"));
    // "/opt/a" measures 6 + 1 = 7 and "A" 1 + 1 = 2. The path is still reported although the
    // application is no longer installed.
    system.applications["alpha"] = {false, "/opt/a", "A"};
    EXPECT_FALSE(controller.IsAppInstalled("alpha"));
    EXPECT_EQ(controller.GetAppPathSize("alpha"), 7u);
    EXPECT_EQ(controller.GetAppDisplayNameSize("alpha"), 2u);
}

TEST(FakeContractOnly, EveryCountCallTakesTheListAnew) {
    FakeSystem system;
    Controller controller(std::make_unique<FakeBackend>(system));
    ASSERT_EQ(controller.GetTargetSpecifierCount(), 2u);
    system.specifiers = {"alphabet", "beta", "gamma"};
    // Until the next count call, indexes describe the list that was counted.
    EXPECT_EQ(controller.GetTargetSpecifierSize(0), 6u);
    EXPECT_EQ(controller.GetTargetSpecifierCount(), 3u);
    // Index 0 is now "alphabet", 8 + 1 = 9, where the earlier list had "alpha", 6.
    EXPECT_EQ(controller.GetTargetSpecifierSize(0), 9u);
    // One listing for each of the two count calls; the size calls in between added none.
    EXPECT_EQ(system.listings, 2);
}

TEST(FakeContractOnly, NoExceptionLeavesAnOperation) {
    FakeSystem system;
    // Set before the controller is built, so there is no earlier good answer for it to fall back
    // on.
    system.throws = true;
    Controller controller(std::make_unique<FakeBackend>(system));
    char buffer[8] = "x";
    EXPECT_FALSE(controller.LaunchApp("alpha", true, ""));
    EXPECT_FALSE(controller.TerminateApp("alpha"));
    EXPECT_FALSE(controller.IsAppRunning("alpha"));
    EXPECT_FALSE(controller.IsAppInstalled("alpha"));
    EXPECT_EQ(controller.GetAppPathSize("alpha"), 1u);
    EXPECT_FALSE(controller.GetAppPath("alpha", buffer));
    EXPECT_EQ(controller.GetTargetSpecifierCount(), 0u);
    EXPECT_EQ(controller.GetTargetSpecifierSize(0), 1u);
    EXPECT_FALSE(controller.GetTargetSpecifier(0, buffer));
    EXPECT_EQ(controller.GetAppDisplayNameSize("alpha"), 1u);
    EXPECT_FALSE(controller.GetAppDisplayName("alpha", buffer));
    // Once the backend recovers, nothing of the failure is remembered.
    system.throws = false;
    EXPECT_EQ(controller.GetAppPathSize("alpha"), 21u);
    EXPECT_EQ(controller.GetTargetSpecifierCount(), 2u);
}

TEST(FakeContractOnly, CreateRefusesWhatThePlatformHasNoCatalogFor) {
    // "tq/3" is a client the table shows being accepted, which leaves the catalog as the reason
    // for the null.
    EXPECT_EQ(oxbel::korvex::api::IKorvexController::Create("tq/3", "elsewhere"), nullptr);
}

}  // namespace
