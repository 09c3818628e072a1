// libFuzzer target of sonconv's VOC reader: the input's first byte picks the command line,
// the rest is the VOC file, read from a file or through a pipe.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_sonconv.h"

namespace {

/// The run `choice` picks: bits 0 and 1 the work (a WAVE file, a WAVE file on standard
/// output, a VOC file with -t voc, --info --json), bits 2 and 3 the width or channels (none,
/// -b 8, -b 16, -c 2), bit 4 --loops=once, bit 5 --silence=skip, bit 6 -c 1 (--info: the text
/// form), bit 7 the input through a pipe.
fuzzing::SonconvRun runFor(std::uint8_t choice) {
    fuzzing::SonconvRun run = fuzzing::startRun(choice);
    const fuzzing::SonconvWork work = fuzzing::workFor(choice);
    if (work == fuzzing::SonconvWork::Info) {
        return run;
    }
    static const char* const shapes[][2] = {
        {nullptr, nullptr}, {"-b", "8"}, {"-b", "16"}, {"-c", "2"}};
    if (const auto& shape = shapes[(choice >> 2) & 3]; shape[0] != nullptr) {
        run.arguments.insert(run.arguments.end(), {shape[0], shape[1]});
    }
    if ((choice & 0x10) != 0) {
        run.arguments.push_back("--loops=once");
    }
    if ((choice & 0x20) != 0) {
        run.arguments.push_back("--silence=skip");
    }
    if ((choice & 0x40) != 0 && ((choice >> 2) & 3) != 3) {
        run.arguments.insert(run.arguments.end(), {"-c", "1"});
    }
    fuzzing::finishConversion(run, work, "wav", "voc");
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
