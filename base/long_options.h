#pragma once
// The two long options both converters take beside their own switches, as a Linux user types
// them: "--help" and "--version".

#include <string>
#include <vector>

namespace base {

enum class LongOption {
    None,     // anything else: the arguments are examined as they always were
    Help,     // print what "/?" prints, and end with status 0
    Version,  // print the program's line of the banner, and end with status 0
};

/// "--help" or "--version" when it is the only argument, spelled exactly so in lower case
/// (before any upper-casing of the arguments); None for everything else, "--HELP" and "-h"
/// included.
LongOption longOptionOf(const std::vector<std::string>& arguments);

}  // namespace base
