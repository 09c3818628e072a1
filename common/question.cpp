#include "common/question.h"

#include <cstddef>

#include "base/ascii.h"

namespace common {

namespace {

// Keys from a file or a pipe that never end and never say y or n (/dev/zero) would hold the
// question for ever: after this many of them the answer is N.
constexpr std::size_t kKeysBeforeNo = 65536;

}  // namespace

bool askYesOrNo(platform::Platform& platform, std::string_view question) {
    platform.writeOut(question);
    const bool bounded = !platform.keysFromTerminal();
    char key = 0;
    std::size_t keysRead = 0;
    do {
        key = base::upperAscii(static_cast<char>(platform.readKey()));
        ++keysRead;
        if (bounded && keysRead == kKeysBeforeNo && key != 'Y') {
            key = 'N';
        }
    } while (key != 'Y' && key != 'N');
    platform.writeOut("\n");
    return key == 'Y';
}

}  // namespace common
