// The comparison of the two readers.
#include "SameAnswers.h"

#include <sstream>

#include "GlibDesktopEntry.h"

namespace oxbel {
namespace korvex {
namespace oracle {
namespace {

// The quotes keep word borders visible: one word "a b" shows as [ 'a b' ], two words as [ 'a' 'b'
// ], and no words as [ ].
std::string Show(const std::vector<std::string>& words) {
    std::ostringstream out;
    out << "[";
    for (const std::string& word : words) {
        out << " '" << word << "'";
    }
    out << " ]";
    return out.str();
}

// Writes nothing for equal values, because CompareWithGlib takes an empty stream as agreement. A
// difference reads like: Icon: ours 'a', GLib 'b';
void Field(std::ostringstream& out, const char* name, const std::string& ours,
           const std::string& glib) {
    if (ours != glib) {
        out << name << ": ours '" << ours << "', GLib '" << glib << "'; ";
    }
}

void Field(std::ostringstream& out, const char* name, const std::vector<std::string>& ours,
           const std::vector<std::string>& glib) {
    if (ours != glib) {
        out << name << ": ours " << Show(ours) << ", GLib " << Show(glib) << "; ";
    }
}

}  // namespace

// Compares names without touching the file system, so both readers get the same answer on any
// machine. "prog" and "/oracle/bin/prog" both give "/oracle/bin/prog"; "/usr/bin/prog" gives an
// empty string, which means not found.
std::string FindOracleProgram(const std::string& program) {
    for (const char* name : {"prog", "tryprog"}) {
        const std::string path = std::string("/oracle/bin/") + name;
        if (program == name || program == path) {
            return path;
        }
    }
    return {};
}

bool Offered(std::string_view text) {
    xdg::DesktopEntry entry;
    return xdg::ParseDesktopEntry(text, FindOracleProgram, xdg::EntryKeys::kOffer, entry);
}

std::string CompareWithGlib(std::string_view text, const std::vector<std::string>& languages) {
    std::ostringstream out;
    for (const xdg::EntryKeys keys : {xdg::EntryKeys::kOffer, xdg::EntryKeys::kLaunch}) {
        xdg::DesktopEntry ours;
        xdg::DesktopEntry glib;
        const bool oursOffered = xdg::ParseDesktopEntry(
            text, FindOracleProgram, keys, [&] { return languages; }, ours);
        const bool glibOffered = GlibParseDesktopEntry(text, FindOracleProgram, keys, glib);
        // Once the readers disagree on the offer itself, the fields are skipped: a refused entry
        // may be only partly filled. The flags print as 1 and 0.
        if (oursOffered != glibOffered) {
            out << "offered: ours " << oursOffered << ", GLib " << glibOffered << "; ";
            continue;
        }
        // Two refusals count as agreement, whatever each reader left in its entry.
        if (!oursOffered) {
            continue;
        }
        // Every field is compared for both key sets. Under kOffer GLib's launch fields hold their
        // defaults, so a launch field that our reader fills there shows up as a difference.
        Field(out, "program", ours.program, glib.program);
        Field(out, "Exec words", ours.execWords, glib.execWords);
        Field(out, "Name", ours.name, glib.name);
        Field(out, "Icon", ours.icon, glib.icon);
        Field(out, "Path", ours.workingFolder, glib.workingFolder);
        // Turned into text so that the string overload of Field can compare and print it.
        Field(out, "Terminal", ours.terminal ? "true" : "false", glib.terminal ? "true" : "false");
        Field(out, "X-Flatpak", ours.flatpakId, glib.flatpakId);
        Field(out, "X-SnapInstanceName", ours.snapInstanceName, glib.snapInstanceName);
        Field(out, "X-Snap-Exec words", ours.snapExecWords, glib.snapExecWords);
        Field(out, "StartupWMClass", ours.startupWmClass, glib.startupWmClass);
    }
    return out.str();
}

}  // namespace oracle
}  // namespace korvex
}  // namespace oxbel
