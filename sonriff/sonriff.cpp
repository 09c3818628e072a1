/*
 * Starts the converter by handing its run function and the arguments to platform::runProgram.
 */
#include "sonriff/sonriff.h"

#include "sonriff/driver.h"

namespace sonriff {

int sonriffMain(platform::Platform& platform, const std::vector<std::string>& arguments) {
    return platform::runProgram(platform, arguments, runConverter);
}

}  // namespace sonriff
