/*
 * Writes the tool's help text to standard output, filling in the argument limit from the constant
 * that also sizes the argument buffers. The text's length is pinned at compile time. The result of
 * the print is not looked at here: callers end with FinishOutput, which flushes and turns a lost
 * write into the failure status.
 */
#include <cstdio>

#include "KorvexControlCmd.h"
#include "Output.h"

namespace korvexcmd {
namespace {

// The one placeholder is filled with kMaxOptionChars; "%d" and "63" are both
// two bytes, so the printed text is as long as this one.
constexpr char kUsageFormat[] =
    "KorvexControl cammand-line tool\n"
    "Tool executable name: KorvexControlCmd.exe (Win), KorvexControlCmd (Mac)\n"
    "Precondition: Put oxbel_murv.dll (Win) or oxbel_murv.framework (Mac) in same folder with "
    "this tool.\n"
    "Usage:  KorvexControlCmd.exe command --option1 value1 --option2 value2 ...\n"
    "  Commands:\n"
    "    getTargetSpecifiers - Get a comma seperated list of available target specifiers\n"
    "    getAppPath          - Get an application's path\n"
    "    launchApp           - Launch an application\n"
    "    isAppRunning        - Check if an application is running\n"
    "  Options:\n"
    "    specifier - Application specifier, such as 'velloran'\n"
    "    focus     - true to launch application at foreground; false to background. Default "
    "value is true.\n"
    "    cmdLine   - Command line to supply to the target application.\n"
    "    Each option accepts at most %d characters.\n"
    "  Use the commands:\n"
    "    KorvexControlCmd.exe getAppPath --specifier app_specifier\n"
    "    KorvexControlCmd.exe launchApp --specifier app_specifier --focus true/false --cmdLine "
    "\"command line\"\n"
    "    KorvexControlCmd.exe isAppRunning --specifier app_specifier\n"
    "  Examples:\n"
    "    KorvexControlCmd.exe getTargetSpecifiers\n"
    "    KorvexControlCmd.exe getAppPath --specifier velloran\n"
    "    KorvexControlCmd.exe launchApp --specifier velloran --focus true --cmdLine \"command "
    "line\"\n"
    "    KorvexControlCmd.exe isAppRunning --specifier velloran\n";

// The "- 1" leaves out the terminator. Any change of wording has to update this number, and it
// equals the printed length only while the limit has two digits.
static_assert(sizeof(kUsageFormat) - 1 == 1339, "the usage text is 1339 bytes");

}  // namespace

// printf bypasses WriteOutput, so the stream has to be prepared here before the first byte.
void PrintUsage() {
    PrepareOutput();
    // "%d" takes an int, while the constant is a std::size_t.
    std::printf(kUsageFormat, static_cast<int>(kMaxOptionChars));
}

}  // namespace korvexcmd
