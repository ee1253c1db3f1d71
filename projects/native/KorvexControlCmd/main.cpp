// KorvexControlCmd command --option value ...
//
// The first word is the command; the rest are pairs of an option name and its
// value.  Each argument is cut to kMaxOptionChars bytes.  Without a command
// word, or with an option name it does not know, the tool writes its usage
// text and exits 0; an option without its value ends it with status 1.
#include <cstdlib>
#include <cstring>

#include "KorvexControlCmd.h"
#include "Output.h"

namespace {

using korvexcmd::kMaxOptionChars;
using korvexcmd::kOptionBufferSize;

using ArgumentBuffer = char[kOptionBufferSize];

enum class Option { kUnknown, kSpecifier, kFocus, kCmdLine };

// Copies at most kMaxOptionChars bytes; the buffer's last byte stays a terminator.
void CopyBounded(ArgumentBuffer& buffer, const char* argument) {
    const std::size_t length = strnlen(argument, kMaxOptionChars);
    std::memcpy(buffer, argument, length);
    buffer[length] = '\0';
}

Option MatchOption(const char* name) {
    if (std::strcmp(name, "--specifier") == 0) {
        return Option::kSpecifier;
    }
    if (std::strcmp(name, "--focus") == 0) {
        return Option::kFocus;
    }
    if (std::strcmp(name, "--cmdLine") == 0) {
        return Option::kCmdLine;
    }
    return Option::kUnknown;
}

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    const int status = Run(argc, argv);
#if defined(KORVEX_EXIT_WITHOUT_HANDLERS) && !defined(__SANITIZE_ADDRESS__)
    // Standard output is flushed and checked by now, and nothing of the tool or
    // the library needs an exit handler: running them (the library's static
    // destructors, the loader's finalisers) took a lookup about 1% of its time.
    // LeakSanitizer's check is one of them, so it keeps them.
    std::_Exit(status);
#else
    return status;
#endif
}

namespace {

int Run(int argc, char** argv) {
    using korvexcmd::FinishOutput;
    using korvexcmd::kExitFailure;
    using korvexcmd::kExitOk;
    using korvexcmd::PrintUsage;

    if (argc < 2) {
        PrintUsage();
        return FinishOutput(kExitOk);
    }

    ArgumentBuffer command = {};
    ArgumentBuffer specifier = {};
    ArgumentBuffer cmdLine = {};
    ArgumentBuffer optionName = {};
    bool focus = true;

    // Whatever stands first is the command word, even a word that looks like an option.
    CopyBounded(command, argv[1]);

    for (int i = 2; i < argc; i += 2) {
        CopyBounded(optionName, argv[i]);
        const Option option = MatchOption(optionName);
        if (option == Option::kUnknown) {
            PrintUsage();
            return FinishOutput(kExitOk);
        }
        if (i + 1 >= argc) {
            return kExitFailure;
        }
        // The next word is the value, whatever it looks like; a later
        // occurrence of an option overwrites an earlier one.
        const char* value = argv[i + 1];
        switch (option) {
            case Option::kSpecifier:
                CopyBounded(specifier, value);
                break;
            case Option::kFocus:
                focus = std::strcmp(value, "false") != 0;
                break;
            case Option::kCmdLine:
                CopyBounded(cmdLine, value);
                break;
            case Option::kUnknown:
                break;
        }
    }

    return korvexcmd::RunCommand(command, specifier, focus, cmdLine);
}

}  // namespace
