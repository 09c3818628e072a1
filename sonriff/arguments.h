#pragma once
// The examination of the command line: switches and the two file names.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sonriff/conversion_settings.h"

namespace sonriff {

/// The file names of the command line, upper-cased; empty when not given.
struct FileNames {
    std::string sourceName;
    std::string targetName;
};

enum class Examination {
    Proceed,        // every argument examined
    InvalidSwitch,  // "invalid switch" printed; nothing is to be converted
    UsageAsked,     // "/?" met; the usage text is to be printed
};

/// Examines the arguments from left to right, each turned to upper case first. An argument
/// that begins with "/" is a switch; the others are the source name, the target name, and
/// extra parameters, each of which is announced as ignored. Stops at the first invalid switch
/// and at "/?".
Examination parseArguments(platform::Platform& platform, const std::vector<std::string>& arguments,
                           Request& request, FileNames& names);

}  // namespace sonriff
