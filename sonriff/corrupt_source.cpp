/*
 * Ends the run when the source cannot be read on, after completing whatever the target already
 * holds.
 */
#include "sonriff/corrupt_source.h"

#include "common/program_end.h"
#include "common/transfers.h"
#include "sonriff/messages.h"
#include "sonriff/wave_writer.h"

namespace sonriff {

void abandonCorruptSourceAndEnd(Conversion& conversion) {
    platform::Platform& platform = conversion.platform;
    printMessage(platform, Message::VoiceFileCorrupted);
    // When the header read failed no target is open yet, so there is nothing to complete or
    // delete.
    if (conversion.target.isOpen() && !finishWaveFile(conversion)) {
        printMessage(platform, Message::DiskFull);
        platform.remove(conversion.targetPath);
    }
    if (conversion.source.isOpen()) {
        conversion.source.close();
    }
    common::endProgram(platform, 1);
}

}  // namespace sonriff
