// libFuzzer target of sonconv's WAVE reader: the input's first byte picks the command line,
// the rest is the WAVE file, read from a file or through a pipe.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_sonconv.h"

namespace {

/// The run `choice` picks: bits 0 and 1 the work (a VOC file, a VOC file on standard output,
/// a WAVE file with -t wav, --info --json), bits 2 and 3 the width (none, -b 8, -b 16, and for
/// a VOC output --old), bits 4 and 5 the channels (none, -c 1, -c 2, none), bit 6 -e alaw for
/// a VOC output without a width (--info: the text form), bit 7 the input through a pipe.
fuzzing::SonconvRun runFor(std::uint8_t choice) {
    fuzzing::SonconvRun run = fuzzing::startRun(choice);
    const fuzzing::SonconvWork work = fuzzing::workFor(choice);
    if (work == fuzzing::SonconvWork::Info) {
        return run;
    }
    const bool vocOutput = work != fuzzing::SonconvWork::SameKind;
    const unsigned width = (choice >> 2) & 3;
    if (width == 1) {
        run.arguments.insert(run.arguments.end(), {"-b", "8"});
    } else if (width == 2) {
        run.arguments.insert(run.arguments.end(), {"-b", "16"});
    }
    const bool old = width == 3 && vocOutput;
    if (old) {
        run.arguments.push_back("--old");
    }
    static const char* const channels[] = {nullptr, "1", "2", nullptr};
    if (const char* count = channels[(choice >> 4) & 3]; count != nullptr) {
        run.arguments.insert(run.arguments.end(), {"-c", count});
    }
    // -e alaw only where it is allowed: a VOC output in the new layout of no chosen width.
    if ((choice & 0x40) != 0 && vocOutput && width == 0) {
        run.arguments.insert(run.arguments.end(), {"-e", "alaw"});
    }
    fuzzing::finishConversion(run, work, "voc", "wav");
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzzing::runSonconvOn(runFor(data[0]), data + 1, size - 1);
    return 0;
}
