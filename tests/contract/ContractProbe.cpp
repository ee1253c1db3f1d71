// Runs the calls named by its arguments on the platform's controller and
// prints one answer per line.
#include <cstdio>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif
#include <string>
#include <vector>

#include "ContractCalls.h"

int main(int argc, char** argv) {
    using oxbel::korvex::api::IKorvexController;
#if defined(_WIN32)
    // The answers are compared byte for byte: no CR before each newline.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    IKorvexController* controller = IKorvexController::Create("tq/3", "");
    if (controller == nullptr) {
        std::puts("no controller");
        return 1;
    }
    const std::vector<std::string> calls(argv + 1, argv + argc);
    for (const std::string& answer : korvextest::RunCalls(*controller, calls)) {
        std::printf("%s\n", answer.c_str());
    }
    delete controller;
    return 0;
}
