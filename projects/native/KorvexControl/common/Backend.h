// What a platform supplies to the controller: its applications, found, launched
// and watched.  Uses api/ and the standard library only.
//
// A backend may throw (memory running out); the controller keeps every
// exception on this side of the interface.
#ifndef OXBEL_KORVEX_COMMON_BACKEND_H
#define OXBEL_KORVEX_COMMON_BACKEND_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace oxbel {
namespace korvex {

// What a specifier names.
struct Application {
    bool installed = false;  // listed, and its program is found
    std::string path;        // the program's path; empty for an unknown specifier
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Every target specifier on offer, in the order the list gives them.
    virtual std::vector<std::string> Specifiers() = 0;

    // The application a specifier names; an empty one for an unknown specifier.
    virtual Application Find(std::string_view specifier) = 0;

    // The name a user knows the application by; empty for an unknown
    // specifier.  Apart from Find, as a platform may have to look further for it.
    virtual std::string DisplayName(std::string_view specifier) = 0;

    // Starts the application, with cmdLine (possibly empty) as its command
    // line; focus false starts it without taking the focus.  True when started.
    virtual bool Launch(std::string_view specifier, bool focus, std::string_view cmdLine) = 0;

    // True when a process of the application runs.
    virtual bool IsRunning(std::string_view specifier) = 0;

    // Asks every running instance to end; true when one was asked.
    virtual bool AskToEnd(std::string_view specifier) = 0;
};

// The platform's backend over a catalog (empty for the platform's default),
// or null when the platform has no such catalog.  Defined once per platform.
std::unique_ptr<Backend> MakeBackend(std::string_view catalog);

}  // namespace korvex
}  // namespace oxbel

#endif  // OXBEL_KORVEX_COMMON_BACKEND_H
