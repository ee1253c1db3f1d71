// Micro-benchmarks of the Linux backend's pure parts: parsing a desktop entry
// (for a launch and for the list), expanding its Exec line, splitting a command
// line, and the /proc scan.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "linux/ProcessTable.h"
#include "linux/ProgramLookup.h"
#include "xdg/DesktopEntry.h"
#include "xdg/SearchPaths.h"
#include "xdg/ShellWords.h"

namespace {

namespace backend = oxbel::korvex::linux_backend;
namespace xdg = oxbel::korvex::xdg;

// An entry of the shape distributions ship: localised keys, field codes, actions.
constexpr char kEntry[] = R"([Desktop Entry]
Version=1.0
Type=Application
Name=Text Editor
Name[de]=Texteditor
Name[fr]=Éditeur de texte
Name[ja]=テキストエディター
GenericName=Text Editor
GenericName[de]=Texteditor
Comment=Edit text files
Comment[de]=Textdateien bearbeiten
Comment[fr]=Modifier des fichiers texte
Keywords=Text;Editor;Plaintext;Write;
Keywords[de]=Text;Editor;Klartext;Schreiben;
Exec=sh --new-window --name=%c --icon-name %i --file=%k %U
Icon=org.example.TextEditor
Terminal=false
Categories=Utility;TextEditor;GTK;
MimeType=text/plain;text/x-csrc;text/x-chdr;application/x-shellscript;
StartupNotify=true
Actions=new-window;preferences;

[Desktop Action new-window]
Name=New Window
Name[de]=Neues Fenster
Exec=sh --new-window

[Desktop Action preferences]
Name=Preferences
Name[de]=Einstellungen
Exec=sh --preferences
)";

const std::vector<std::string>& Folders() {
    static const std::vector<std::string> folders = xdg::ProgramFolders("/usr/bin:/bin");
    return folders;
}

// As a lookup of one entry finds its programs: straight from the folders.
std::string FindProgram(const std::string& program) {
    return backend::FindProgram(program, Folders());
}

bool Parse(const std::string& data, xdg::DesktopEntry& entry) {
    return xdg::ParseDesktopEntry(data, FindProgram, xdg::EntryKeys::kLaunch, entry);
}

void ParseDesktopEntry(benchmark::State& state) {
    const std::string data = kEntry;
    for (auto _ : state) {
        xdg::DesktopEntry entry;
        benchmark::DoNotOptimize(Parse(data, entry));
    }
}
BENCHMARK(ParseDesktopEntry);

// What the list reads of each entry: whether it is offered, and its program,
// with the program known (the list asks the folders once per name), so that
// only the reading counts.
void ParseOfferedEntry(benchmark::State& state) {
    const std::string data = kEntry;
    const std::string program = FindProgram("sh");
    const xdg::ProgramFinder known = [&](const std::string&) { return program; };
    for (auto _ : state) {
        xdg::DesktopEntry entry;
        benchmark::DoNotOptimize(
            xdg::ParseDesktopEntry(data, known, xdg::EntryKeys::kOffer, entry));
    }
}
BENCHMARK(ParseOfferedEntry);

void ExpandExec(benchmark::State& state) {
    xdg::DesktopEntry entry;
    if (!Parse(kEntry, entry)) {
        state.SkipWithError("the entry does not parse");
        return;
    }
    const std::string file = "/usr/share/applications/org.example.TextEditor.desktop";
    for (auto _ : state) {
        benchmark::DoNotOptimize(xdg::ExpandExec(entry, file));
    }
}
BENCHMARK(ExpandExec);

void SplitCmdLine(benchmark::State& state) {
    const std::string cmdLine = R"(--title "two words" 'single $(quoted)' a\ b "x\"y" ;|*)";
    for (auto _ : state) {
        std::vector<std::string> words;
        benchmark::DoNotOptimize(xdg::SplitShellWords(cmdLine, words));
    }
}
BENCHMARK(SplitCmdLine);

// A scan for a program that no process runs: every process is looked at.
void ScanProc(benchmark::State& state) {
    char folder[] = "/tmp/korvex-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string program = std::string(folder) + "/not-running";
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend::ProcessesRunning(program));
    }
    rmdir(folder);
}
BENCHMARK(ScanProc)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
