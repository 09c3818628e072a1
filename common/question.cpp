#include "common/question.h"

#include "common/ascii.h"

namespace common {

bool askYesOrNo(platform::Platform& platform, std::string_view question) {
    platform.writeOut(question);
    char key = 0;
    do {
        key = upperAscii(static_cast<char>(platform.readKey()));
    } while (key != 'Y' && key != 'N');
    platform.writeOut("\n");
    return key == 'Y';
}

}  // namespace common
