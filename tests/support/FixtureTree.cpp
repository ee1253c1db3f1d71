/*
 * Builds a scratch tree beneath one temporary root, in which a path's parent folders are made on
 * demand. File, Symlink and Fifo first call MakeParent, which hands all before the last slash to
 * Folder; Program and Copy end in File.
 */
#include "FixtureTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace korvextest {

FixtureTree::FixtureTree(const std::string& prefix) : folder_(prefix) {}

std::string FixtureTree::Path(const std::string& relative) const {
    return Root() + "/" + relative;
}

void FixtureTree::Folder(const std::string& relative, mode_t mode) const {
    const std::string path = Path(relative);
    // Makes one folder per round: under root /tmp/r, "a/b" gives /tmp/r/a with 0755, then
    // /tmp/r/a/b with `mode`, when find returns npos and ends the loop.
    for (std::size_t slash = Root().size() + 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        const std::string prefix = path.substr(0, slash);
        // EEXIST is accepted because entries share parents; a folder already there keeps its mode.
        if (mkdir(prefix.c_str(), slash == std::string::npos ? mode : 0755) != 0 &&
            errno != EEXIST) {
            throw std::runtime_error("mkdir failed: " + prefix);
        }
    }
}

void FixtureTree::File(const std::string& relative, const std::string& text, mode_t mode) const {
    MakeParent(relative);
    const std::string path = Path(relative);
    WriteFile(path, text, mode);
    if (!Exists(path)) {
        throw std::runtime_error("no file written: " + path);
    }
}

void FixtureTree::Program(const std::string& relative) const {
    File(relative, "#!/bin/sh\n", 0755);
}

void FixtureTree::Copy(const std::string& from, const std::string& relative, mode_t mode) const {
    const std::string content = ReadFile(from);
    // Empty content counts as a failed read, so an empty source throws too.
    if (content.empty()) {
        throw std::runtime_error("nothing to copy from " + from);
    }
    File(relative, content, mode);
}

void FixtureTree::Symlink(const std::string& target, const std::string& relative) const {
    MakeParent(relative);
    if (symlink(target.c_str(), Path(relative).c_str()) != 0) {
        throw std::runtime_error("symlink failed: " + relative);
    }
}

void FixtureTree::Fifo(const std::string& relative) const {
    MakeParent(relative);
    if (mkfifo(Path(relative).c_str(), 0644) != 0) {
        throw std::runtime_error("mkfifo failed: " + relative);
    }
}

void FixtureTree::MakeParent(const std::string& relative) const {
    const std::size_t slash = relative.rfind('/');
    // Without a slash the entry lies directly in the root, so there is no folder to make.
    if (slash != std::string::npos) {
        Folder(relative.substr(0, slash));
    }
}

}  // namespace korvextest
