/*
 * Runs the converter on the POSIX host and returns its status as the exit status.
 */
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "sonblok/sonblok.h"

int main(int argc, char** argv) {
    platform::PosixPlatform host(platform::hostConfig());
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return sonblok::sonblokMain(host, arguments);
}
