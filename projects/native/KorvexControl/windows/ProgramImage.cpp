#include "ProgramImage.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

#include "Wow64.h"

namespace oxbel {
namespace korvex {
namespace windows {
namespace {

// The NT headers' signature, file header and optional header up to and
// including Subsystem, which sits at the same offset in PE32 and PE32+.
constexpr std::size_t kSubsystemOffset = offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem);
static_assert(kSubsystemOffset == offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem));
constexpr std::size_t kOptionalHeaderAt = sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);

bool ReadAt(HANDLE file, LONG offset, void* buffer, DWORD size) {
    DWORD read = 0;
    return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

}  // namespace

bool IsGuiProgram(const std::wstring& path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    {
        const NativeFileSystem native;
        file = CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    IMAGE_DOS_HEADER dos{};
    unsigned char nt[kOptionalHeaderAt + kSubsystemOffset + sizeof(WORD)] = {};
    const bool read = ReadAt(file, 0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
                      dos.e_lfanew > 0 && ReadAt(file, dos.e_lfanew, nt, sizeof nt);
    CloseHandle(file);
    if (!read) {
        return false;
    }
    DWORD signature = 0;
    WORD magic = 0;
    WORD subsystem = 0;
    std::memcpy(&signature, nt, sizeof signature);
    std::memcpy(&magic, nt + kOptionalHeaderAt, sizeof magic);
    std::memcpy(&subsystem, nt + kOptionalHeaderAt + kSubsystemOffset, sizeof subsystem);
    return signature == IMAGE_NT_SIGNATURE &&
           (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC || magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) &&
           subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

}  // namespace windows
}  // namespace korvex
}  // namespace oxbel
