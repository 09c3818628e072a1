#pragma once
// Where the tests find the built programs.

#include <filesystem>
#include <string>

namespace support {

/// The path of the built program `name` (sonblok, sonriff, sonconv, songen, vocenc): in the
/// directory that the environment variable SONCONV_BIN_DIR names, else in the build's own bin/
/// directory. The one way every test finds a program.
std::filesystem::path builtProgram(const std::string& name);

}  // namespace support
