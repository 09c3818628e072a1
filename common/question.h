#pragma once
// The yes-or-no question both programs ask before an existing file is replaced.

#include <string_view>

#include "platform/platform.h"

namespace common {

/// Prints `question` to standard output, then reads single keys without echo, ignoring every
/// key but y, Y, n and N (the end of input counts as N), and ends the question's line with
/// "\n". Keys that do not come from a terminal are read 65,536 at most: when none of them is
/// a y or an n, the answer is N. True for Y.
bool askYesOrNo(platform::Platform& platform, std::string_view question);

}  // namespace common
