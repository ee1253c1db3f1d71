// A scratch folder that the Linux backend's tests fill with files.
#ifndef KORVEX_TESTS_LINUX_SCRATCHTREE_H
#define KORVEX_TESTS_LINUX_SCRATCHTREE_H

#include <filesystem>
#include <string>

#include "TestFiles.h"

namespace korvextest {

class ScratchTree {
  public:
    const std::filesystem::path& path() const { return path_; }

    // Writes a file below the folder, making its parents.
    std::filesystem::path Write(const std::string& relative, const std::string& text,
                                bool executable = false) {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        WriteFile(file.string(), text, executable ? 0700 : 0644);
        return file;
    }

  private:
    TemporaryFolder folder_{(std::filesystem::temp_directory_path() / "korvex-backend-").string()};
    std::filesystem::path path_ = folder_.path();
};

}  // namespace korvextest

#endif  // KORVEX_TESTS_LINUX_SCRATCHTREE_H
