#pragma once
// The VOC-to-WAVE converter's entry function, called by main() and by the tests in-process.

#include <string>
#include <vector>

#include "platform/platform.h"

namespace sonriff {

/// Runs the converter on `arguments` (without the program name) and gives back its exit status.
int sonriffMain(platform::Platform& platform, const std::vector<std::string>& arguments);

}  // namespace sonriff
