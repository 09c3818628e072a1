#include "sonriff/corrupt_source.h"

#include <cstdlib>

#include "sonriff/messages.h"
#include "sonriff/wave_writer.h"

namespace sonriff {

void abandonCorruptSource(Conversion& conversion) {
    platform::Platform& platform = conversion.platform;
    printMessage(platform, kVoiceFileCorrupted);
    if (conversion.target != platform::kNoHandle && !finishWaveFile(conversion)) {
        printMessage(platform, kDiskFull);
        platform.remove(conversion.targetPath);
    }
    if (conversion.source != platform::kNoHandle) {
        platform.close(conversion.source);
        conversion.source = platform::kNoHandle;
    }
    platform.exitProgram(1);
    // Not reached: the platform ends the program. Stated for compilers that do not carry
    // [[noreturn]] through a virtual call.
    std::abort();
}

}  // namespace sonriff
