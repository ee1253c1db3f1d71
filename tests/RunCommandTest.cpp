// RunCommand against a strict mock controller: the exact calls, in order, and
// the exact bytes written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IKorvexController.h"
#include "KorvexControlCmd.h"

using oxbel::korvex::api::IKorvexController;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;
using ::testing::StrictMock;

namespace {

// Each method is declared with override, so a signature that drifts from the interface stops the
// build instead of leaving a mock method that is never called.
class MockController : public IKorvexController {
  public:
    MOCK_METHOD(bool, LaunchApp, (const char*, bool, const char*), (override));
    MOCK_METHOD(bool, TerminateApp, (const char*), (override));
    MOCK_METHOD(bool, IsAppRunning, (const char*), (override));
    MOCK_METHOD(bool, IsAppInstalled, (const char*), (override));
    MOCK_METHOD(std::uint32_t, GetAppPathSize, (const char*), (override));
    MOCK_METHOD(bool, GetAppPath, (const char*, char*), (override));
    MOCK_METHOD(std::uint32_t, GetTargetSpecifierCount, (), (override));
    MOCK_METHOD(std::uint32_t, GetTargetSpecifierSize, (std::uint32_t), (override));
    MOCK_METHOD(bool, GetTargetSpecifier, (std::uint32_t, char*), (override));
    MOCK_METHOD(std::uint32_t, GetAppDisplayNameSize, (const char*), (override));
    MOCK_METHOD(bool, GetAppDisplayName, (const char*, char*), (override));
    MOCK_METHOD(std::uint32_t, GetInterfaceRevision, (), (override));
};

using Factory = StrictMock<::testing::MockFunction<IKorvexController*(std::string, std::string)>>;
// Create is a static function and cannot be mocked as a member, so its definition at the end of
// the file forwards to this pointer. It is set only between SetUp and TearDown; a Create call
// outside that span would go through null.
Factory* gFactory;

// Fill-call action: copies `text` and its terminator into the buffer, the second argument.
ACTION_P(WriteString, text) {
    // The terminator counts: "alpha" copies 6 bytes, which is why the matching size expectation
    // returns 6.
    std::memcpy(arg1, text, std::strlen(text) + 1);
    return true;
}

class RunCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { gFactory = &factory_; }
    void TearDown() override { gFactory = nullptr; }

    // Runs the command and returns what it wrote; the exit status goes to status_.
    std::string Run(const char* command, const char* specifier = "", bool focus = true,
                    const char* cmdLine = "") {
        ::testing::internal::CaptureStdout();
        // Output is captured only between the two calls around this one, so the returned string
        // holds nothing but the command's own stdout.
        status_ = korvexcmd::RunCommand(command, specifier, focus, cmdLine);
        return ::testing::internal::GetCapturedStdout();
    }

    // WillOnce admits a single call, so a test that runs the command twice must call this before
    // each run. The controller handed out is a fixture member, so the code that receives it must
    // not delete it.
    void ExpectCreate() {
        EXPECT_CALL(factory_, Call(std::string("tq/3"), std::string(""))).WillOnce(Return(&mock_));
    }

    Factory factory_;
    StrictMock<MockController> mock_;
    // Starts at a value no test expects, so a status that was never assigned cannot pass for 0 or
    // 1.
    int status_ = -1;
};

TEST_F(RunCommandTest, GetAppPathAsksForTheSizeThenFillsABufferOfIt) {
    InSequence order;
    ExpectCreate();
    // The path has 15 characters and fills 16 bytes of the 17 reported, so the output has to end
    // at the terminator and not at the size. Its percent signs would be altered if the text were
    // ever used as a printf format.
    EXPECT_CALL(mock_, GetAppPathSize(StrEq("velloran"))).WillOnce(Return(17));
    EXPECT_CALL(mock_, GetAppPath(StrEq("velloran"), ::testing::NotNull()))
        .WillOnce(WriteString("/opt/100%s/%n%d"));
    EXPECT_EQ(Run("getAppPath", "velloran"), "/opt/100%s/%n%d");
    EXPECT_EQ(status_, 0);
}

TEST_F(RunCommandTest, LaunchAppPassesFocusAndCmdLineAndWritesTheAnswer) {
    InSequence order;
    ExpectCreate();
    EXPECT_CALL(mock_, LaunchApp(StrEq("velloran"), true, StrEq(""))).WillOnce(Return(true));
    EXPECT_EQ(Run("launchApp", "velloran"), "true");
    EXPECT_EQ(status_, 0);

    ExpectCreate();
    // A refused launch is still an answer: "false" is written and the status stays 0.
    EXPECT_CALL(mock_, LaunchApp(StrEq("velloran"), false, StrEq("x"))).WillOnce(Return(false));
    EXPECT_EQ(Run("launchApp", "velloran", false, "x"), "false");
    EXPECT_EQ(status_, 0);
}

TEST_F(RunCommandTest, IsAppRunningWritesTheAnswer) {
    InSequence order;
    ExpectCreate();
    EXPECT_CALL(mock_, IsAppRunning(StrEq("velloran"))).WillOnce(Return(false));
    EXPECT_EQ(Run("isAppRunning", "velloran"), "false");
    ExpectCreate();
    EXPECT_CALL(mock_, IsAppRunning(StrEq("velloran"))).WillOnce(Return(true));
    EXPECT_EQ(Run("isAppRunning", "velloran"), "true");
    EXPECT_EQ(status_, 0);
}

TEST_F(RunCommandTest, GetTargetSpecifiersWritesEachFollowedByAComma) {
    InSequence order;
    ExpectCreate();
    EXPECT_CALL(mock_, GetTargetSpecifierCount()).WillOnce(Return(2));
    // Size and fill alternate for each index; under InSequence, asking for both sizes first would
    // fail. The comma follows the last entry too.
    EXPECT_CALL(mock_, GetTargetSpecifierSize(0)).WillOnce(Return(6));
    EXPECT_CALL(mock_, GetTargetSpecifier(0, ::testing::NotNull())).WillOnce(WriteString("alpha"));
    EXPECT_CALL(mock_, GetTargetSpecifierSize(1)).WillOnce(Return(5));
    EXPECT_CALL(mock_, GetTargetSpecifier(1, ::testing::NotNull())).WillOnce(WriteString("beta"));
    // The specifier plays no part in the listing.
    EXPECT_EQ(Run("getTargetSpecifiers", "ignored"), "alpha,beta,");
    EXPECT_EQ(status_, 0);
}

// With a count of 0 the strict mock rejects a size or fill call for index 0, and no lone comma may
// appear.
TEST_F(RunCommandTest, GetTargetSpecifiersWithNoneWritesNothing) {
    InSequence order;
    ExpectCreate();
    EXPECT_CALL(mock_, GetTargetSpecifierCount()).WillOnce(Return(0));
    EXPECT_EQ(Run("getTargetSpecifiers"), "");
    EXPECT_EQ(status_, 0);
}

// Creation comes before the check of the specifier, so Create is expected even here. The strict
// mock has no expectations, so one call on the controller fails the test. The listing command
// differs: it runs with an empty specifier and ends with status 0.
TEST_F(RunCommandTest, AnEmptySpecifierEndsTheRunAfterCreateWithNoOtherCall) {
    for (const char* command : {"getAppPath", "launchApp", "isAppRunning"}) {
        SCOPED_TRACE(command);
        ExpectCreate();
        EXPECT_EQ(Run(command, ""), "");
        EXPECT_EQ(status_, 1);
    }
}

TEST_F(RunCommandTest, AnUnknownCommandCreatesTheControllerThenWritesTheUsage) {
    // Near misses show that the match is exact: other case, an empty name, a trailing space and an
    // option in the command's place.
    for (const char* command : {"GetAppPath", "", "getAppPath ", "--specifier"}) {
        SCOPED_TRACE(command);
        ExpectCreate();
        const std::string out = Run(command, "velloran");
        EXPECT_EQ(out.size(), 1339U);
        // Searching backwards from position 0 can only match at the very start, so this checks the
        // prefix, while the size above pins the length of the whole text.
        EXPECT_EQ(out.rfind("KorvexControl cammand-line tool\n", 0), 0U);
        EXPECT_EQ(status_, 0);
    }
}

TEST_F(RunCommandTest, NoControllerWritesNothingAndFails) {
    // The unknown command is here because creation comes first: without a controller even the
    // usage is not written. The only output is some text on stderr, whose wording is left open.
    for (const char* command : {"getAppPath", "getTargetSpecifiers", "unknown"}) {
        SCOPED_TRACE(command);
        EXPECT_CALL(factory_, Call(std::string("tq/3"), std::string(""))).WillOnce(Return(nullptr));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run(command, "velloran"), "");
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(status_, 1);
    }
}

TEST_F(RunCommandTest, AResultIsNeverReadPastItsReportedSize) {
    InSequence order;
    ExpectCreate();
    // The fill below writes exactly 3 bytes with no terminator, so reading the result as a plain C
    // string would run past the buffer. The size has to bound the read.
    EXPECT_CALL(mock_, GetAppPathSize(StrEq("v"))).WillOnce(Return(3));
    EXPECT_CALL(mock_, GetAppPath(StrEq("v"), ::testing::NotNull()))
        .WillOnce([](const char*, char* buffer) {
            std::memcpy(buffer, "abc", 3);  // no terminator
            return true;
        });
    EXPECT_EQ(Run("getAppPath", "v"), "abc");
    EXPECT_EQ(status_, 0);
}

TEST_F(RunCommandTest, AZeroSizeGivesAnEmptyResultWithoutAFillCall) {
    InSequence order;
    ExpectCreate();
    EXPECT_CALL(mock_, GetAppPathSize(StrEq("v"))).WillOnce(Return(0));
    EXPECT_EQ(Run("getAppPath", "v"), "");
    EXPECT_EQ(status_, 0);

    ExpectCreate();
    EXPECT_CALL(mock_, GetTargetSpecifierCount()).WillOnce(Return(1));
    // A specifier of size 0 still takes its place in the listing: empty text and then its comma,
    // giving ",".
    EXPECT_CALL(mock_, GetTargetSpecifierSize(0)).WillOnce(Return(0));
    EXPECT_EQ(Run("getTargetSpecifiers"), ",");
    EXPECT_EQ(status_, 0);
}

}  // namespace

namespace oxbel {
namespace korvex {
namespace api {

// Defining the static member here lets the linker bind the command's Create call to the mock
// factory. The arguments become std::string, so neither may be null.
IKorvexController* IKorvexController::Create(const char* client, const char* catalog) {
    return gFactory->Call(client, catalog);
}

}  // namespace api
}  // namespace korvex
}  // namespace oxbel
