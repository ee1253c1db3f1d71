// The Windows programs as files: KorvexControlCmd.exe is a 32-bit console
// program that imports the factory by name from KorvexControl.dll, exports the
// interface's special members and virtual table and nothing else, and carries
// its version resource and manifest; both need only system DLLs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using korvextest::ChildOptions;
using korvextest::ChildResult;
using korvextest::Lines;
using korvextest::RunChild;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;

const std::string kTool = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexControlCmd.exe";
const std::string kLibrary = KORVEX_WINDOWS_BUILD_DIR "/bin/KorvexControl.dll";
// The mangled name of oxbel::korvex::api::IKorvexController::Create(const char*, const char*).
// Names are compared as exact text, so a change to the namespace, the class or the parameter types
// changes what the tests must expect.
const std::string kCreate = "_ZN5oxbel6korvex3api17IKorvexController6CreateEPKcS4_";

// A failing exit status is recorded with the program's error text but does not stop the test; the
// caller goes on with whatever was printed.
std::string Output(const std::vector<std::string>& argv) {
    const ChildResult result = RunChild(argv, ChildOptions{});
    EXPECT_EQ(result.status, 0) << argv[0] << ": " << result.err;
    return result.out;
}

// The carriage return is dropped only at the end, where a CRLF line leaves it. A line of spaces
// and tabs alone gives an empty string, which ReadPe takes as the end of a table.
std::string Trimmed(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(" \t");
    const std::string::size_type last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// What objdump -p says of a PE file.
struct PeFile {
    std::string headers;
    std::vector<std::string> exports;
    // Each imported DLL and the names imported from it.
    std::vector<std::pair<std::string, std::vector<std::string>>> imports;
};

// Walks the dump once, with inExports and the last import entry as its only state. The order of
// the branches matters: headings are recognised before rows, and a blank line closes the export
// table. The whole dump stays in headers, so that tests can also search it for the file format and
// subsystem.
PeFile ReadPe(const std::string& path) {
    PeFile pe;
    pe.headers = Output({KORVEX_MINGW_OBJDUMP, "-p", path});
    bool inExports = false;
    for (const std::string& line : Lines(pe.headers)) {
        const std::string text = Trimmed(line);
        if (text.rfind("DLL Name: ", 0) == 0) {
            // 10 is the length of "DLL Name: ". The names start empty and are filled by the rows
            // that follow, up to the next DLL.
            pe.imports.push_back({text.substr(10), {}});
            inExports = false;
        } else if (text == "[Ordinal/Name Pointer] Table") {
            inExports = true;
        } else if (inExports && text.rfind('[', 0) == 0) {
            // Drops the bracketed index: "[   0] name" gives "name".
            pe.exports.push_back(Trimmed(text.substr(text.find(']') + 1)));
        } else if (text.empty()) {
            // This must come before the import branch, which reads the line's first character.
            inExports = false;
        } else if (!pe.imports.empty() && text.find_first_of("0123456789abcdef") == 0 &&
                   line[0] == '\t') {
            // "vma  hint  name" rows under a DLL Name.
            std::istringstream row(text);
            // All three columns must be there; a shorter row adds no name.
            std::string vma, hint, name;
            if (row >> vma >> hint >> name) {
                pe.imports.back().second.push_back(name);
            }
        }
    }
    return pe;
}

// A set, so a DLL that is listed more than once counts once and the order of the import table does
// not matter.
std::set<std::string> ImportedDlls(const PeFile& pe) {
    std::set<std::string> dlls;
    for (const auto& import : pe.imports) {
        dlls.insert(import.first);
    }
    return dlls;
}

// These are the DLLs allowed, not required. The comparison is case-sensitive, so the spelling must
// be that of the import table.
const std::set<std::string> kSystemDlls = {"KERNEL32.dll", "msvcrt.dll", "ADVAPI32.dll",
                                           "USER32.dll"};

TEST(ToolFile, IsA32BitConsoleProgram) {
    const PeFile pe = ReadPe(kTool);
    EXPECT_THAT(pe.headers, HasSubstr("file format pei-i386"));
    // The closing parenthesis matters: "(PE32+)", the 64-bit format, does not match.
    EXPECT_THAT(pe.headers, HasSubstr("(PE32)"));
    EXPECT_THAT(pe.headers, HasSubstr("(Windows CUI)"));
}

TEST(ToolFile, ImportsTheFactoryByNameAndOtherwiseOnlySystemDlls) {
    const PeFile pe = ReadPe(kTool);
    std::set<std::string> others = ImportedDlls(pe);
    // erase returns how many entries it removed, so this both proves that the library is imported
    // and leaves only the other DLLs for the check below.
    ASSERT_EQ(others.erase("KorvexControl.dll"), 1U);
    EXPECT_THAT(others, IsSubsetOf(kSystemDlls));
    for (const auto& import : pe.imports) {
        if (import.first == "KorvexControl.dll") {
            // Exactly one name: a second import from the library fails here, as does an import by
            // anything but this name.
            EXPECT_THAT(import.second, ElementsAre(kCreate));
        }
    }
}

TEST(ToolFile, ExportsTheInterfacesSpecialMembersAndVirtualTableAlone) {
    const std::string c = "_ZN5oxbel6korvex3api17IKorvexController";
    // The order is free, but one export more or less fails. C1 and C2 are the complete-object and
    // base-object constructors, D0 is the deleting destructor, and S2_ stands for the class itself
    // in the parameter of the copy members.
    EXPECT_THAT(ReadPe(kTool).exports,
                ::testing::UnorderedElementsAre(
                    c + "C1Ev", c + "C2Ev",                          // default constructor
                    c + "C1ERKS2_", c + "C2ERKS2_",                  // copy constructor
                    c + "D0Ev", c + "D1Ev", c + "D2Ev",              // destructor
                    c + "aSERKS2_",                                  // copy assignment
                    "_ZTVN5oxbel6korvex3api17IKorvexControllerE"));  // virtual table
}

TEST(LibraryFile, ExportsTheFactoryAndNeedsOnlySystemDlls) {
    const PeFile pe = ReadPe(kLibrary);
    EXPECT_THAT(pe.headers, HasSubstr("file format pei-i386"));
    // Unlike the tool's export test, this one lets the library export other names too.
    EXPECT_THAT(pe.exports, ::testing::Contains(kCreate));
    EXPECT_THAT(ImportedDlls(pe), IsSubsetOf(kSystemDlls));
}

// windres writes the resources back as resource-script text.
class ToolResources : public ::testing::Test {
  protected:
    // The resources are read once and the text is shared by the tests of this suite, which only
    // read it; TearDownTestSuite frees it.
    static void SetUpTestSuite() {
        script_ = new std::string(Output({KORVEX_MINGW_WINDRES, "-i", kTool, "-O", "rc"}));
    }
    static void TearDownTestSuite() { delete script_; }
    // Without the indentation, a test can match a whole line rather than search for a part of it.
    static std::vector<std::string> TrimmedLines() {
        std::vector<std::string> lines;
        for (const std::string& line : Lines(*script_)) {
            lines.push_back(Trimmed(line));
        }
        return lines;
    }
    static std::string* script_;
};

std::string* ToolResources::script_ = nullptr;

TEST_F(ToolResources, VersionInBritishEnglishWithUnicodeStrings) {
    const std::vector<std::string> lines = TrimmedLines();
    // LANG_ENGLISH, SUBLANG_ENGLISH_UK; code page 1200 is UTF-16.
    EXPECT_THAT(lines, ::testing::Contains("LANGUAGE 9, 2"));
    // The numeric versions here and the ProductVersion string below are separate entries in the
    // resource, so a new version number has to be changed in all three expectations.
    EXPECT_THAT(lines, ::testing::Contains("FILEVERSION 3, 0, 0, 783"));
    EXPECT_THAT(lines, ::testing::Contains("PRODUCTVERSION 3, 0, 0, 783"));
    // The block name is the language and the code page in hexadecimal: 0x0809 is (2 << 10) | 9,
    // from the LANGUAGE pair above, and 0x04B0 is 1200.
    EXPECT_THAT(lines, ::testing::Contains("BLOCK \"080904B0\""));
    EXPECT_THAT(lines, ::testing::Contains("VALUE \"Translation\", 0x809, 1200"));

    std::vector<std::string> strings;
    for (const std::string& line : lines) {
        // Translation is also a VALUE line but holds numbers, so it is checked above and left out
        // here.
        if (line.rfind("VALUE \"", 0) == 0 && line.find("Translation") == std::string::npos) {
            strings.push_back(line);
        }
    }
    // The strings must come in this order, and an added or missing one fails.
    EXPECT_THAT(strings,
                ElementsAre("VALUE \"FileDescription\", \"Korvex Application Control Command\"",
                            "VALUE \"InternalName\", \"KorvexControlCmd\"",
                            "VALUE \"OriginalFilename\", \"KorvexControlCmd.exe\"",
                            "VALUE \"ProductVersion\", \"3.0.0.783\""));
}

TEST_F(ToolResources, ManifestAsksForTheInvokersLevelWithoutUiAccess) {
    // One manifest, resource 1 of type 24 (RT_MANIFEST), the one CreateProcess reads.
    const std::vector<std::string> lines = TrimmedLines();
    // Counted rather than searched for, so that a second manifest of the same number would fail
    // too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "1 24 /* RT_MANIFEST */"), 1);
    // Resource-script text writes a quote inside a string as two, hence the doubled quotes. The
    // search runs on the untrimmed text, since the element is only a part of a longer string.
    EXPECT_THAT(
        *script_,
        HasSubstr("<requestedExecutionLevel level=\"\"asInvoker\"\" uiAccess=\"\"false\"\"/>"));
}

}  // namespace
