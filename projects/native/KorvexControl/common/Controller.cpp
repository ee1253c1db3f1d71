#include "Controller.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace oxbel {
namespace korvex {
namespace {

// Runs an operation, turning any exception (memory running out, above all)
// into the operation's failure result: each side of the interface may carry
// its own C++ runtime, so nothing may be thrown across it.
template <typename Result, typename Operation>
Result NoThrow(Result failure, Operation operation) noexcept {
    try {
        return operation();
    } catch (...) {
        return failure;
    }
}

// Null becomes an empty view, because a string_view must not be built from a null pointer; the
// backend therefore sees null and "" alike.
std::string_view TextOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// A text whose size with its terminator cannot be told in 32 bits counts as
// empty, so that a size is always one the fill call can honour.
bool Fits(const std::string& text) {
    // The longest text accepted has 4294967294 bytes; with its terminator that makes 4294967295,
    // the largest 32-bit value.
    return text.size() < UINT32_MAX;
}

// Never 0: "abc" gives 4, while an empty text and one that does not fit give 1, room for the
// terminator alone.
std::uint32_t SizeOf(const std::string& text) {
    return Fits(text) ? static_cast<std::uint32_t>(text.size() + 1) : 1;
}

// Writes the text into a buffer of SizeOf(text) bytes; true when it was not empty.
bool Fill(const std::string& text, char* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    // SizeOf reported 1 for such a text, so only the terminator may be written.
    if (!Fits(text)) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return !text.empty();
}

// A named object lets GetTargetSpecifier choose between two references, without copying the list's
// string.
const std::string kNothing;

}  // namespace

// The last slash splits the name, so "a/b/3" passes; "/3", "x/03", "x" and null do not.
bool SpeaksThisRevision(const char* client) {
    const std::string_view name = TextOf(client);
    const std::size_t slash = name.rfind('/');
    return slash != std::string_view::npos && slash > 0 && name.substr(slash + 1) == "3";
}

Controller::Controller(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

const std::string& Controller::Measure(Measured& measured, const char* specifier, Look look) {
    const std::string_view name = TextOf(specifier);
    measured.failed = true;
    measured.text = (this->*look)(name);
    measured.specifier = std::string(name);
    measured.failed = false;
    return measured.text;
}

const std::string& Controller::Remeasured(Measured& measured, const char* specifier, Look look) {
    if (measured.failed) {
        return kNothing;
    }
    if (measured.specifier && *measured.specifier == TextOf(specifier)) {
        return measured.text;
    }
    return Measure(measured, specifier, look);
}

std::string Controller::PathOf(std::string_view specifier) {
    return backend_->Find(specifier).path;
}

std::string Controller::DisplayNameOf(std::string_view specifier) {
    return backend_->DisplayName(specifier);
}

const std::vector<std::string>& Controller::List() {
    // An index call with no count call before it loads the list here; if the backend throws, list_
    // stays unset and the next call tries again.
    if (!list_) {
        list_ = backend_->Specifiers();
    }
    return *list_;
}

bool Controller::LaunchApp(const char* specifier, bool focus, const char* cmdLine) {
    return NoThrow(false,
                   [&] { return backend_->Launch(TextOf(specifier), focus, TextOf(cmdLine)); });
}

bool Controller::TerminateApp(const char* specifier) {
    return NoThrow(false, [&] { return backend_->AskToEnd(TextOf(specifier)); });
}

bool Controller::IsAppRunning(const char* specifier) {
    return NoThrow(false, [&] { return backend_->IsRunning(TextOf(specifier)); });
}

bool Controller::IsAppInstalled(const char* specifier) {
    return NoThrow(false, [&] { return backend_->Find(TextOf(specifier)).installed; });
}

std::uint32_t Controller::GetAppPathSize(const char* specifier) {
    return NoThrow(std::uint32_t{1},
                   [&] { return SizeOf(Measure(path_, specifier, &Controller::PathOf)); });
}

bool Controller::GetAppPath(const char* specifier, char* buffer) {
    return NoThrow(false,
                   [&] { return Fill(Remeasured(path_, specifier, &Controller::PathOf), buffer); });
}

std::uint32_t Controller::GetTargetSpecifierCount() {
    return NoThrow(std::uint32_t{0}, [&] {
        // Dropping the old list makes List ask the backend again, so indexes handed out earlier
        // may now name other specifiers.
        list_.reset();
        const std::size_t count = List().size();
        // Capped, since a plain cast would wrap: 4294967296 entries would count as 0.
        return static_cast<std::uint32_t>(count < UINT32_MAX ? count : UINT32_MAX);
    });
}

std::uint32_t Controller::GetTargetSpecifierSize(std::uint32_t index) {
    return NoThrow(std::uint32_t{1}, [&] {
        const std::vector<std::string>& list = List();
        return index < list.size() ? SizeOf(list[index]) : std::uint32_t{1};
    });
}

bool Controller::GetTargetSpecifier(std::uint32_t index, char* buffer) {
    return NoThrow(false, [&] {
        const std::vector<std::string>& list = List();
        // An index past the end writes an empty text and returns false, matching the size of 1
        // reported for it.
        return Fill(index < list.size() ? list[index] : kNothing, buffer);
    });
}

std::uint32_t Controller::GetAppDisplayNameSize(const char* specifier) {
    return NoThrow(std::uint32_t{1}, [&] {
        return SizeOf(Measure(displayName_, specifier, &Controller::DisplayNameOf));
    });
}

bool Controller::GetAppDisplayName(const char* specifier, char* buffer) {
    return NoThrow(false, [&] {
        return Fill(Remeasured(displayName_, specifier, &Controller::DisplayNameOf), buffer);
    });
}

std::uint32_t Controller::GetInterfaceRevision() {
    // Must stay equal to the "3" that SpeaksThisRevision compares with.
    return 3;
}

namespace api {

IKorvexController* IKorvexController::Create(const char* client, const char* catalog) {
    if (!SpeaksThisRevision(client)) {
        return nullptr;
    }
    // The result type is spelled out because nullptr alone would deduce its own type, not the
    // interface pointer.
    return NoThrow<IKorvexController*>(nullptr, [&]() -> IKorvexController* {
        std::unique_ptr<Backend> backend = MakeBackend(TextOf(catalog));
        if (!backend) {
            return nullptr;
        }
        return new Controller(std::move(backend));
    });
}

}  // namespace api
}  // namespace korvex
}  // namespace oxbel
