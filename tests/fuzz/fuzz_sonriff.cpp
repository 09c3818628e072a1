// libFuzzer target of the VOC-to-WAVE converter: the input's first byte chooses the switches
// and the mode, the rest is the VOC file. Every run must end with one of the converter's exit
// statuses; the sanitizers report everything else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sonriff/sonriff.h"
#include "tests/fuzz/fuzz_drive.h"

namespace {

/// The command line chosen by `choice`: bits 0 and 1 the channels (none, /C1, /C2, /C2X),
/// bits 2 and 3 the rate (none, /R11, /R22, /R44), bit 4 /SON, bit 5 /LON, bits 6 and 7 the
/// mode (a target, search mode on the one name, search mode over *, the source as target).
std::vector<std::string> argumentsFor(std::uint8_t choice) {
    static const char* const channels[] = {nullptr, "/C1", "/c2", "/C2X"};
    static const char* const rates[] = {nullptr, "/R11", "/r22", "/R44"};
    static const char* const modes[][2] = {
        {"snd.voc", "out.wav"}, {"snd", nullptr}, {"*", nullptr}, {"snd.voc", "snd.voc"}};
    const auto mode = static_cast<std::size_t>(choice >> 6);
    std::vector<std::string> arguments{modes[mode][0]};
    if (modes[mode][1] != nullptr) {
        arguments.push_back(modes[mode][1]);
    }
    if (channels[choice & 3] != nullptr) {
        arguments.push_back(channels[choice & 3]);
    }
    if (rates[(choice >> 2) & 3] != nullptr) {
        arguments.push_back(rates[(choice >> 2) & 3]);
    }
    if ((choice & 0x10) != 0) {
        arguments.push_back("/SON");
    }
    if ((choice & 0x20) != 0) {
        arguments.push_back("/lon");
    }
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const fuzzing::DriveRun run{"sonriff", sonriff::sonriffMain, "snd.voc", argumentsFor(data[0]),
                                ""};
    const int status = fuzzing::runOnMemoryDrive(run, data + 1, size - 1);
    fuzzing::requireStatus(status, {0, 1, 16, 18, 128, 255}, "sonriff");
    return 0;
}
