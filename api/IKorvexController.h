// The application-control interface shared by the command-line tool and every
// control library.  It is an ABI contract: a library built separately against
// an equivalent declaration must work with a tool built against this one, so
// the order of the virtual operations and the factory's signature never change.
#ifndef OXBEL_KORVEX_API_IKORVEXCONTROLLER_H
#define OXBEL_KORVEX_API_IKORVEXCONTROLLER_H

#include <cstdint>

// KORVEX_API marks what crosses the shared-library boundary: the factory is
// exported by the control library and imported by its callers.
#if defined(_WIN32)
#if defined(KORVEX_CONTROL_BUILD)
#define KORVEX_API __declspec(dllexport)
#else
#define KORVEX_API __declspec(dllimport)
#endif
#define KORVEX_INTERFACE
#else
#define KORVEX_API __attribute__((visibility("default")))
// Keeps the interface's type information shared between the tool and a library
// built with hidden visibility.
#define KORVEX_INTERFACE __attribute__((visibility("default")))
#endif

namespace oxbel {
namespace korvex {
namespace api {

// Strings are NUL-terminated narrow strings.  A string result crosses the
// interface in two calls: a size call that reports the bytes needed, the
// terminator included, then a fill call that writes into a caller-owned
// buffer of exactly that size.
//
// The contract every control library of this project keeps:
// - A size is at least 1: an unknown specifier, an index past the list or a
//   text too long to tell in 32 bits all have the size of the empty string,
//   and the fill call then writes one NUL and returns false.  A fill call
//   returns true when it wrote a non-empty string.
// - A size call looks anew; a fill call writes what the last size call
//   measured for the same specifier, even when the system changed in between.
// - The list is taken by GetTargetSpecifierCount, anew at every call; the
//   size and fill calls for an index describe that list (the first of them
//   takes it when no count call came before).
// - A null specifier or cmdLine counts as empty; a null buffer is written
//   nothing and the fill call returns false.
// - No exception leaves an operation: a failure inside one gives its failure
//   result (false, 0 for a count, 1 for a size).
class KORVEX_INTERFACE IKorvexController {
  public:
    virtual ~IKorvexController() {}

    // Starts the application; focus false starts it without taking focus.
    // cmdLine is appended to its command line (empty for none).  True when started.
    virtual bool LaunchApp(const char* specifier, bool focus, const char* cmdLine) = 0;

    // Asks every running instance of the application to end; true when one was asked.
    virtual bool TerminateApp(const char* specifier) = 0;

    // True when a process of the application is running.
    virtual bool IsAppRunning(const char* specifier) = 0;

    // True when the specifier names an application whose program can be found.
    virtual bool IsAppInstalled(const char* specifier) = 0;

    // Bytes GetAppPath needs for this specifier, the terminator included (at least 1).
    virtual std::uint32_t GetAppPathSize(const char* specifier) = 0;

    // Writes the application's path, empty for an unknown specifier.
    virtual bool GetAppPath(const char* specifier, char* buffer) = 0;

    // The number of target specifiers on offer.
    virtual std::uint32_t GetTargetSpecifierCount() = 0;

    // Bytes GetTargetSpecifier needs for index (below the count), the terminator included.
    virtual std::uint32_t GetTargetSpecifierSize(std::uint32_t index) = 0;

    // Writes the target specifier at index.
    virtual bool GetTargetSpecifier(std::uint32_t index, char* buffer) = 0;

    // Bytes GetAppDisplayName needs for this specifier, the terminator included.
    virtual std::uint32_t GetAppDisplayNameSize(const char* specifier) = 0;

    // Writes the application's human-readable name, empty for an unknown specifier.
    virtual bool GetAppDisplayName(const char* specifier, char* buffer) = 0;

    // The interface revision this controller speaks (3 for the client "tq/3").
    virtual std::uint32_t GetInterfaceRevision() = 0;

    // Returns a controller for the calling client over the given catalog
    // (empty or null for the platform's default), or null when there is none.
    // A client names itself and the revision it speaks, "NAME/3" (the tool is
    // "tq/3"); any other client gets null.  The controller lives until the
    // caller deletes it.
    static KORVEX_API IKorvexController* Create(const char* client, const char* catalog);
};

}  // namespace api
}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_API_IKORVEXCONTROLLER_H
