/*
 * Builds a program's path from the environment's directory, or the compiled-in one when that is
 * unset or empty.
 */
#include "tests/support/programs.h"

#include <cstdlib>

namespace support {

std::filesystem::path builtProgram(const std::string& name) {
    const char* directory = std::getenv("SONCONV_BIN_DIR");
    if (directory != nullptr && *directory != '\0') {
        return std::filesystem::path(directory) / name;
    }
    return std::filesystem::path(SONCONV_DEFAULT_BIN_DIR) / name;
}

}  // namespace support
