/*
 * Passes runConverter and the arguments to the platform's program runner and returns its status.
 */
#include "sonblok/sonblok.h"

#include "sonblok/driver.h"

namespace sonblok {

int sonblokMain(platform::Platform& platform, const std::vector<std::string>& arguments) {
    return platform::runProgram(platform, arguments, runConverter);
}

}  // namespace sonblok
