// The Linux backend's text and folder rules, and the controller operations
// that the tool never calls, reached directly rather than through the tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "IKorvexController.h"
#include "KorvexControlLinux.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using oxbel::korvex::api::IKorvexController;
using namespace oxbel::korvex::linux_backend;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class TempFolder {
  public:
    const fs::path& path() const { return path_; }

    // Writes a file below the folder, making its parents.
    fs::path Write(const std::string& relative, const std::string& text, bool executable = false) {
        const fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        korvextest::WriteFile(file.string(), text, executable ? 0700 : 0644);
        return file;
    }

  private:
    korvextest::TemporaryFolder folder_{(fs::temp_directory_path() / "korvex-backend-").string()};
    fs::path path_ = folder_.path();
};

struct SplitCase {
    const char* text;
    bool splits;
    std::vector<std::string> words;
};

TEST(SplitWords, SplitsAsAShellDoesWithoutExpanding) {
    const SplitCase cases[] = {
        {"", true, {}},
        {" \t\n ", true, {}},
        {"a  b\tc", true, {"a", "b", "c"}},
        {"'a b' \"c d\" e\\ f", true, {"a b", "c d", "e f"}},
        {"'' \"\"", true, {"", ""}},
        {"a'b'\"c\"d", true, {"abcd"}},
        {"#x a#b", true, {"#x", "a#b"}},
        {"$(touch x) '$(id)' ; | * > `id` $HOME",
         true,
         {"$(touch", "x)", "$(id)", ";", "|", "*", ">", "`id`", "$HOME"}},
        {"'a\\b' \"a\\b\" \"\\$\\`\\\"\\\\\"", true, {"a\\b", "a\\b", "$`\"\\"}},
        {"a\\\nb \"c\\\nd\"", true, {"ab", "cd"}},
        {"'unbalanced", false, {}},
        {"\"unbalanced", false, {}},
        {"trailing\\", false, {}},
        {"\"a\\\"", false, {}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> words;
        EXPECT_EQ(SplitWords(c.text, words), c.splits) << c.text;
        if (c.splits) {
            EXPECT_EQ(words, c.words) << c.text;
        }
    }
}

TEST(ExpandExec, ExpandsFieldCodesForALaunchWithoutFiles) {
    DesktopEntry entry;
    entry.program = "/opt/app/bin/prog";
    entry.name = "Big App";
    entry.icon = "big-icon";
    entry.execWords = {"prog",      "%f", "%F",    "%u", "%U", "%d%D", "%i",
                       "--name=%c", "%k", "100%%", "",   "%x", "50%",  "%n%N%v%m"};
    EXPECT_THAT(ExpandExec(entry, "/data/applications/app.desktop"),
                ElementsAre("/opt/app/bin/prog", "--icon", "big-icon", "--name=Big App",
                            "/data/applications/app.desktop", "100%", "", "", "50%"));

    entry.icon.clear();
    entry.execWords = {"prog", "%i", "x"};
    EXPECT_THAT(ExpandExec(entry, "f"), ElementsAre("/opt/app/bin/prog", "x"));
}

TEST(Folders, OnlyAbsoluteEntriesCount) {
    EXPECT_THAT(ProgramFolders(nullptr), ElementsAre("/usr/local/bin", "/usr/bin", "/bin"));
    EXPECT_THAT(ProgramFolders(""), IsEmpty());
    EXPECT_THAT(ProgramFolders(":.:bin:/a::/b/:"), ElementsAre("/a", "/b/"));

    EXPECT_THAT(ApplicationFolders(nullptr, "/home/u", nullptr, nullptr),
                ElementsAre("/home/u/.local/share/applications", "/usr/local/share/applications",
                            "/usr/share/applications"));
    EXPECT_THAT(ApplicationFolders("", "/home/u/", "", ""),
                ElementsAre("/home/u/.local/share/applications", "/usr/local/share/applications",
                            "/usr/share/applications"));
    EXPECT_THAT(ApplicationFolders("", "/h", "/x/", ":rel:/y//:"),
                ElementsAre("/x/applications", "/y/applications"));
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative"}) {
        EXPECT_THAT(ApplicationFolders(nullptr, home, "relative", "/s"),
                    ElementsAre("/s/applications"));
    }
    EXPECT_THAT(ApplicationFolders("/c1:rel::/", "/h", "/x", "/y"),
                ElementsAre("/c1/applications", "/applications"));
}

TEST(FindProgram, NeverSearchesTheCurrentFolder) {
    TempFolder temp;
    temp.Write("bin/prog", "#!/bin/sh\n", true);
    temp.Write("bin/plain", "not executable\n");
    fs::create_directories(temp.path() / "bin/folder");
    const std::string bin = (temp.path() / "bin").string();
    const std::vector<std::string> folders{"/nonexistent", bin};

    EXPECT_EQ(FindProgram("prog", folders), bin + "/prog");
    EXPECT_EQ(FindProgram(bin + "/prog", {}), bin + "/prog");
    for (const char* missing : {"", "plain", "folder", "absent"}) {
        EXPECT_EQ(FindProgram(missing, folders), "") << missing;
    }
    const fs::path before = fs::current_path();
    fs::current_path(temp.path());
    EXPECT_EQ(FindProgram("./bin/prog", folders), "");
    EXPECT_EQ(FindProgram("bin/prog", folders), "");
    EXPECT_EQ(FindProgram("prog", ProgramFolders(".:bin:")), "");
    fs::current_path(before);
}

TEST(ReadRegularFile, ReadsOnlyRegularFiles) {
    TempFolder temp;
    const fs::path file = temp.Write("a.desktop", std::string("x\0y", 3));
    std::string data;
    EXPECT_TRUE(ReadRegularFile(file.string(), data));
    EXPECT_EQ(data, std::string("x\0y", 3));

    const fs::path fifo = temp.path() / "fifo.desktop";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadRegularFile(fifo.string(), data));  // and does not block
    EXPECT_FALSE(ReadRegularFile("/dev/zero", data));
    EXPECT_FALSE(ReadRegularFile(temp.path().string(), data));
    EXPECT_FALSE(ReadRegularFile((temp.path() / "absent").string(), data));
}

TEST(EntryFiles, LookupAndListAgreeOnWhichFileDecides) {
    TempFolder temp;
    const fs::path apps = temp.path() / "applications";
    temp.Write("applications/a-b-c.desktop", "top");
    temp.Write("applications/a/b-c.desktop", "shadowed by the top file");
    temp.Write("applications/a/b/d.desktop", "nested");
    temp.Write("applications/a-b/d.desktop", "shadowed: subfolder a comes before a-b");
    temp.Write("applications/x.desktop/y.desktop", "inside a folder named like an entry");
    temp.Write("applications/notes.txt", "not an entry");
    fs::create_directory_symlink(".", apps / "self");
    fs::create_directory_symlink("..", apps / "a/up");

    const auto list = ListEntryFiles(apps.string());
    for (const auto& [id, file] : list) {
        const std::string specifier = id.substr(0, id.size() - 8);
        EXPECT_EQ(FindEntryFile(apps.string(), specifier), file) << id;
    }
    std::vector<std::string> ids;
    for (const auto& idAndFile : list) {
        ids.push_back(idAndFile.first);
    }
    EXPECT_THAT(ids, ElementsAre("a-b-c.desktop", "a-b-d.desktop", "x.desktop"));
    for (const char* none : {"a-b", "x.desktop-y", "self-a-b-c", "notes.txt", "a--b-c", "-a-b-c"}) {
        EXPECT_EQ(FindEntryFile(apps.string(), none), "") << none;
    }
}

TEST(EntryFiles, ManyDashesCostOnlyTheFoldersThatExist) {
    // Folder f<i> links "a" to f<i+1> and "a-a" to f<i+2>, so a specifier of
    // 32 dash-separated words reaches f31 in Fibonacci(32) ways.  Each folder
    // is searched once per position in the specifier.
    TempFolder temp;
    constexpr int kWords = 32;
    for (int i = 0; i <= kWords; ++i) {
        fs::create_directory(temp.path() / ("f" + std::to_string(i)));
    }
    for (int i = 0; i < kWords; ++i) {
        const fs::path folder = temp.path() / ("f" + std::to_string(i));
        fs::create_directory_symlink(temp.path() / ("f" + std::to_string(i + 1)), folder / "a");
        if (i + 2 <= kWords) {
            fs::create_directory_symlink(temp.path() / ("f" + std::to_string(i + 2)),
                                         folder / "a-a");
        }
    }
    temp.Write("f31/a.desktop", "");
    std::string words = "a";
    for (int i = 1; i < kWords; ++i) {
        words += "-a";
    }
    ASSERT_EQ(words.size(), 63u);
    const std::string top = (temp.path() / "f0").string();
    const std::string found = FindEntryFile(top, words);
    EXPECT_EQ(found.rfind(top + "/a/a/", 0), 0u) << found;  // the first in walk order
    EXPECT_EQ(fs::canonical(found), fs::canonical(temp.path() / "f31/a.desktop"));
    EXPECT_EQ(FindEntryFile(top, words.substr(0, 62) + "b"), "");
}

class Controller : public testing::Test {
  protected:
    void SetUp() override {
        setenv("PATH", (temp_.path() / "bin").c_str(), 1);
        temp_.Write("bin/prog", "#!/bin/sh\n", true);
        temp_.Write("data/applications/app.desktop",
                    "[Desktop Entry]\nType=Application\nName=App\nName[de]=Anwendung\n"
                    "Exec=prog --x\n");
        temp_.Write("data/applications/bare.desktop",
                    "[Desktop Entry]\nType=Application\nName=Bare\n");
        temp_.Write("data/applications/gone.desktop",
                    "[Desktop Entry]\nType=Application\nName=Gone\nExec=absent\n");
        temp_.Write("lower/applications/app.desktop",
                    "[Desktop Entry]\nType=Application\nName=Lower\nExec=prog\n");
        const std::string catalog =
            (temp_.path() / "data").string() + ":relative:" + (temp_.path() / "lower").string();
        controller_.reset(IKorvexController::Create("tq/3", catalog.c_str()));
        ASSERT_NE(controller_, nullptr);
    }

    std::string Path(const char* specifier) {
        std::string path(controller_->GetAppPathSize(specifier), '?');
        EXPECT_TRUE(controller_->GetAppPath(specifier, path.data()));
        EXPECT_EQ(path.back(), '\0');
        path.pop_back();
        return path;
    }

    std::string Name(const char* specifier) {
        std::string name(controller_->GetAppDisplayNameSize(specifier), '?');
        EXPECT_TRUE(controller_->GetAppDisplayName(specifier, name.data()));
        name.pop_back();
        return name;
    }

    TempFolder temp_;
    std::unique_ptr<IKorvexController> controller_;
};

TEST_F(Controller, ListsPathsAndNamesFromTheCatalog) {
    ASSERT_EQ(controller_->GetTargetSpecifierCount(), 2u);
    std::vector<std::string> specifiers;
    for (std::uint32_t i = 0; i < 2; ++i) {
        std::string specifier(controller_->GetTargetSpecifierSize(i), '?');
        EXPECT_TRUE(controller_->GetTargetSpecifier(i, specifier.data()));
        specifier.pop_back();
        specifiers.push_back(specifier);
    }
    EXPECT_THAT(specifiers, ElementsAre("app", "bare"));
    EXPECT_EQ(controller_->GetTargetSpecifierSize(2), 0u);
    char untouched = 'u';
    EXPECT_FALSE(controller_->GetTargetSpecifier(2, &untouched));
    EXPECT_EQ(untouched, 'u');

    EXPECT_EQ(Path("app"), (temp_.path() / "bin/prog").string());
    EXPECT_EQ(Path("bare"), "");
    EXPECT_EQ(Path("gone"), "");
    EXPECT_EQ(Name("app"), "App");
    EXPECT_EQ(Name("gone"), "");
    EXPECT_EQ(Name("unknown"), "");
}

TEST_F(Controller, OperationsTheToolNeverCallsGiveSafeAnswers) {
    EXPECT_EQ(controller_->GetInterfaceRevision(), 3u);
    EXPECT_TRUE(controller_->IsAppInstalled("app"));
    EXPECT_TRUE(controller_->IsAppInstalled("bare"));
    EXPECT_FALSE(controller_->IsAppInstalled("gone"));
    EXPECT_FALSE(controller_->IsAppInstalled(nullptr));
    EXPECT_FALSE(controller_->TerminateApp("app"));  // nothing runs it
    EXPECT_FALSE(controller_->TerminateApp("unknown"));
    EXPECT_FALSE(controller_->LaunchApp("bare", true, ""));
    EXPECT_FALSE(controller_->LaunchApp(nullptr, true, nullptr));
    EXPECT_FALSE(controller_->IsAppRunning(nullptr));
    EXPECT_EQ(controller_->GetAppPathSize(nullptr), 1u);
    EXPECT_FALSE(controller_->GetAppPath("app", nullptr));
    EXPECT_FALSE(controller_->GetAppDisplayName("app", nullptr));
}

TEST(Create, AcceptsClientsThatSpeakRevisionThree) {
    for (const char* client : {"tq/3", "other/3", "a/b/3"}) {
        std::unique_ptr<IKorvexController> controller(IKorvexController::Create(client, ""));
        EXPECT_NE(controller, nullptr) << client;
    }
    for (const char* client :
         {static_cast<const char*>(nullptr), "", "tq", "tq/2", "tq/30", "/3", "tq/", "tq/3 "}) {
        EXPECT_EQ(IKorvexController::Create(client, nullptr), nullptr)
            << (client != nullptr ? client : "null");
    }
}

}  // namespace
