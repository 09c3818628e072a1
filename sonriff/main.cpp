/*
 * Passes the command line, without the program name, to the converter on a POSIX platform.
 */
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "sonriff/sonriff.h"

int main(int argc, char** argv) {
    platform::PosixPlatform host(platform::hostConfig());
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return sonriff::sonriffMain(host, arguments);
}
