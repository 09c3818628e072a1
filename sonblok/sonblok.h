#pragma once
// The WAVE-to-VOC converter's entry function, called by main() and by the tests in-process.

#include <string>
#include <vector>

#include "platform/platform.h"

namespace sonblok {

/// Runs the converter on `arguments` (without the program name) and gives back its exit status.
int sonblokMain(platform::Platform& platform, const std::vector<std::string>& arguments);

}  // namespace sonblok
