// The build tree's tool loads libKorvexControl from its own file's folder, as
// "$ORIGIN/libKorvexControl.so.3" in DT_NEEDED would, but without the
// loader's readlink of /proc/self/exe: a fresh process's first use of its
// /proc folder costs more than mapping the library.  The name the kernel was
// asked to run (AT_EXECFN, kept by the loader and by valgrind) gives the
// folder; only where that name is not the file itself (a link, a /dev/fd
// name) is /proc/self/exe read, so that a link to the tool finds the library
// beside its end, as $ORIGIN does.
#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "IKorvexController.h"

namespace {

using oxbel::korvex::api::IKorvexController;

constexpr char kLibrary[] = KORVEX_LIBRARY_FILE;
// IKorvexController::Create, as the library exports it.
constexpr char kFactory[] = "_ZN5oxbel6korvex3api17IKorvexController6CreateEPKcS4_";

// A path in memory from malloc (the tool links no C++ runtime), freed with it.
using Path = std::unique_ptr<char, decltype(&std::free)>;

// The library's path in the folder of `tool`, a path of `length` bytes; null
// when there is none.  A name without a folder is the
// current folder's, named with "./" so that dlopen does not search.
Path LibraryBeside(const char* tool, std::size_t length) {
    std::size_t folder = length;
    while (folder > 0 && tool[folder - 1] != '/') {
        --folder;
    }
    const bool here = folder == 0;
    Path library(static_cast<char*>(std::malloc((here ? 2 : folder) + sizeof kLibrary)),
                 &std::free);
    if (!library) {
        return library;
    }
    char* end = library.get();
    if (here) {
        *end++ = '.';
        *end++ = '/';
    }
    std::memcpy(end, tool, folder);
    std::memcpy(end + folder, kLibrary, sizeof kLibrary);
    return library;
}

// The program as /proc/self/exe names it, as the loader reads it for $ORIGIN.
Path LibraryBesideProgram() {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
    return length > 0 && static_cast<std::size_t>(length) < sizeof program
               ? LibraryBeside(program, static_cast<std::size_t>(length))
               : Path(nullptr, &std::free);
}

Path FindLibrary() {
    // The auxiliary vector gives the name's address as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct stat status;
    if (started != nullptr && lstat(started, &status) == 0 && S_ISREG(status.st_mode)) {
        return LibraryBeside(started, std::strlen(started));
    }
    return LibraryBesideProgram();
}

}  // namespace

namespace oxbel {
namespace korvex {
namespace api {

IKorvexController* IKorvexController::Create(const char* client, const char* catalog) {
    const Path library = FindLibrary();
    if (!library) {
        static_cast<void>(
            std::fputs("KorvexControlCmd: the folder of the program is not known\n", stderr));
        return nullptr;
    }
    // Bound lazily and kept to itself, as a library the loader loads for the
    // program's DT_NEEDED would be bound, but out of the program's scope.
    void* handle = dlopen(library.get(), RTLD_LAZY | RTLD_LOCAL);
    void* factory = handle == nullptr ? nullptr : dlsym(handle, kFactory);
    if (factory == nullptr) {
        static_cast<void>(std::fprintf(stderr, "KorvexControlCmd: %s\n", dlerror()));
        return nullptr;
    }
    using Factory = IKorvexController* (*)(const char*, const char*);
    return reinterpret_cast<Factory>(factory)(client, catalog);
}

}  // namespace api
}  // namespace korvex
}  // namespace oxbel
