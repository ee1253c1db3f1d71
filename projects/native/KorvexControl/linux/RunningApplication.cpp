// An application's signature among the running processes, and the search for
// them.  Uses xdg/, the other linux/ parts and the standard library.
#include "RunningApplication.h"

#include <optional>
#include <set>

#include "CgroupTree.h"
#include "EnvCommand.h"
#include "ProcessTable.h"
#include "ProgramLookup.h"

namespace oxbel {
namespace korvex {
namespace linux_backend {
namespace {

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

RunningSignature SignatureOf(std::string_view desktopId, const xdg::DesktopEntry& entry,
                             const std::vector<std::string>& programFolders) {
    RunningSignature signature;
    signature.units.desktopId = std::string(desktopId);
    signature.units.flatpakId = entry.flatpakId;
    // The word that Exec runs in the end: env's program for an env line.
    std::string runWord = entry.execWords.empty() ? std::string() : entry.execWords.front();
    std::string runProgram;
    bool envLine = false;
    if (!entry.program.empty() && BaseName(entry.program) == "env") {
        if (const std::optional<EnvCommand> command = ParseEnvCommand(entry.execWords)) {
            envLine = true;
            runWord = command->program;
            // The launch runs env in the entry's folder, or else in the
            // caller's: a relative form is taken against that of this call.
            for (const std::string& path :
                 EnvProgramPaths(*command, entry.workingFolder, programFolders)) {
                if (IsExecutableFile(path)) {
                    runProgram = path;
                    break;
                }
            }
        }
    }
    if (!entry.snapInstanceName.empty()) {
        const std::string& command =
            entry.snapExecWords.empty() ? runWord : entry.snapExecWords.front();
        signature.units.snapTag = SnapSecurityTag(entry.snapInstanceName, BaseName(command));
    }
    if (entry.flatpakId.empty() && entry.snapInstanceName.empty()) {
        // env itself is no process of the application: it becomes its program,
        // and an env process of anything else's start would otherwise count.
        for (const std::string& program : {envLine ? std::string() : entry.program, runProgram}) {
            std::string real = program.empty() ? std::string() : RealPath(program);
            if (!real.empty()) {
                signature.programs.push_back(std::move(real));
            }
        }
    }
    return signature;
}

void ForEachProcessOfApplication(const RunningSignature& signature,
                                 const std::function<bool(pid_t)>& found) {
    // One process can match both by its program and by its unit; AskToEnd would signal it twice
    // without this set.
    std::set<pid_t> reported;
    bool more = true;
    const auto report = [&](pid_t pid) {
        // A repeated process skips found and lets the search go on. If 42 was reported by the
        // first scan, its second insert fails, so more is true without a call.
        more = !reported.insert(pid).second || found(pid);
        return more;
    };
    ForEachProcessOf(signature.programs, report);
    // The first scan returns nothing, so more carries the caller's stop over to the second:
    // IsRunning stops at its first process and needs no look at the units.
    if (more) {
        ForEachProcessInUnitsOf(signature.units, report);
    }
}

}  // namespace linux_backend
}  // namespace korvex
}  // namespace oxbel
