// The terminate handler of the C++ runtime that libKorvexControl.so carries.
// The runtime's own default names the exception's type in plain words, for
// which it links its demangler: some 50 KB of code and 3 KB of tables that
// the loader relocates whenever a program loads the library (two fifths of
// its relocations and one of its three writable pages).  Defining the
// handler's variable here keeps the runtime's definition, and the demangler,
// out of the link.  Nothing thrown leaves the interface (the controller
// catches everything), so only a fault in the library calls it: it says so on
// standard error and aborts, as the runtime's handler does.
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace {

[[noreturn]] void Terminate() noexcept {
    static const char kMessage[] = "libKorvexControl: terminate called\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::abort();
}

}  // namespace

// The runtime's name for it (its eh_terminate.cc reads it).
namespace __cxxabiv1 {  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cppcoreguidelines-avoid-non-const-global-variables)
std::terminate_handler __terminate_handler = Terminate;
}  // namespace __cxxabiv1
