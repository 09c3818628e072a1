#include "platform/platform.h"

namespace platform {

namespace {

// Thrown by `throwProgramExit` and caught only by `runProgram`: the one way a program ends
// from deep inside its work and still comes back to its entry function with a status.
struct ProgramExit {
    int status = 0;
};

}  // namespace

void throwProgramExit(int status) {
    throw ProgramExit{status};
}

int runProgram(Platform& platform, const std::vector<std::string>& arguments,
               int (*body)(Platform&, const std::vector<std::string>&)) {
    int status = 0;
    try {
        status = body(platform, arguments);
    } catch (const ProgramExit& exit) {
        status = exit.status;
    } catch (...) {
        // Anything else is a fault of the program; its files and the terminal are still put
        // in order before it travels on.
        platform.finish();
        throw;
    }
    platform.finish();
    return status;
}

}  // namespace platform
