/*
 * Turns lines of text into calls on a controller and each result back into text, so that contract
 * tests can compare plain strings. RunCalls splits a line into a verb and an argument, makes the
 * one matching call and appends "call -> answer". Size calls leave their result in a Sizes record
 * that lives for one RunCalls, and the later fill of the same kind takes its buffer size from
 * there, so the order of calls matters. FillInto makes that buffer with guard bytes behind it and
 * judges what the fill wrote.
 */
#include "ContractCalls.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace korvextest {
namespace {

using oxbel::korvex::api::IKorvexController;

// Not zero, so a buffer the fill left untouched does not look like an empty string: with size 1 it
// answers "unterminated". A stray terminator just past the end also shows up as a changed guard
// byte.
constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 16;

std::string Boolean(bool value) {
    return value ? "true" : "false";
}

// The size a fill call is given: what the matching size call reported last.
struct Sizes {
    // One byte is room for the terminator of an empty string, so a fill made before its size call
    // still has a valid buffer.
    std::uint32_t list = 1;
    std::uint32_t path = 1;
    std::uint32_t name = 1;
};

// The guard is checked before the text, so an overrun is reported whatever the fill returned. Only
// the 16 bytes after the reported size are watched.
template <typename Fill>
std::string FillInto(std::uint32_t size, Fill fill) {
    std::vector<unsigned char> buffer(std::size_t{size} + kGuardBytes, kGuard);
    const bool result = fill(reinterpret_cast<char*>(buffer.data()));
    for (std::size_t at = size; at < buffer.size(); ++at) {
        if (buffer[at] != kGuard) {
            return "overrun";
        }
    }
    const char* text = reinterpret_cast<const char*>(buffer.data());
    const std::size_t length = size == 0 ? 0 : strnlen(text, size);
    // A size of 0 is excluded because its length is 0 as well and would otherwise count as
    // unterminated; it gives an empty text instead.
    if (size != 0 && length == size) {
        return "unterminated";
    }
    return Boolean(result) + " \"" + std::string(text, length) + "\"";
}

}  // namespace

std::vector<std::string> RunCalls(IKorvexController& controller,
                                  const std::vector<std::string>& calls) {
    std::vector<std::string> answers;
    Sizes sizes;
    for (const std::string& call : calls) {
        // Only the first space splits: "create tq/3 (null)" has the argument "tq/3 (null)".
        // "pathsize " gives an empty argument, which stays distinct from the null pointer that
        // "(null)" asks for.
        const std::size_t space = call.find(' ');
        const std::string verb = call.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : call.substr(space + 1);
        const char* specifier = argument == "(null)" ? nullptr : argument.c_str();
        // Parsed for each call, though only the index verbs use it; text that does not start with
        // a number gives 0.
        const auto index = static_cast<std::uint32_t>(std::strtoul(argument.c_str(), nullptr, 10));
        std::string answer;
        if (verb == "count") {
            answer = std::to_string(controller.GetTargetSpecifierCount());
        } else if (verb == "size") {
            sizes.list = controller.GetTargetSpecifierSize(index);
            answer = std::to_string(sizes.list);
        } else if (verb == "fill") {
            answer = FillInto(sizes.list, [&](char* buffer) {
                return controller.GetTargetSpecifier(index, buffer);
            });
        } else if (verb == "fillnull") {
            answer = Boolean(controller.GetTargetSpecifier(index, nullptr));
        } else if (verb == "pathsize") {
            sizes.path = controller.GetAppPathSize(specifier);
            answer = std::to_string(sizes.path);
        } else if (verb == "path") {
            answer = FillInto(
                sizes.path, [&](char* buffer) { return controller.GetAppPath(specifier, buffer); });
        } else if (verb == "pathnull") {
            answer = Boolean(controller.GetAppPath(specifier, nullptr));
        } else if (verb == "namesize") {
            sizes.name = controller.GetAppDisplayNameSize(specifier);
            answer = std::to_string(sizes.name);
        } else if (verb == "name") {
            answer = FillInto(sizes.name, [&](char* buffer) {
                return controller.GetAppDisplayName(specifier, buffer);
            });
        } else if (verb == "namenull") {
            answer = Boolean(controller.GetAppDisplayName(specifier, nullptr));
        } else if (verb == "installed") {
            answer = Boolean(controller.IsAppInstalled(specifier));
        } else if (verb == "revision") {
            answer = std::to_string(controller.GetInterfaceRevision());
        } else if (verb == "create") {
            const std::size_t second = argument.find(' ');
            const std::string client = argument.substr(0, second);
            const std::string catalog =
                second == std::string::npos ? "" : argument.substr(second + 1);
            // This controller is separate from the one under test and is deleted below; deleting
            // null does nothing.
            IKorvexController* created =
                IKorvexController::Create(client == "(null)" ? nullptr : client.c_str(),
                                          catalog == "(null)" ? nullptr : catalog.c_str());
            answer = created != nullptr ? "controller" : "null";
            delete created;
        } else {
            // Even an unknown verb yields a line, which keeps answers and calls aligned one to
            // one.
            answer = "unknown call";
        }
        answers.push_back(call + " -> " + answer);
    }
    return answers;
}

}  // namespace korvextest
