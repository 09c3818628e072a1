// libFuzzer target of the WAVE-to-VOC converter: the input's first byte chooses the switches
// and the form of the target, the rest is the WAVE file. Every run must end with one of the
// converter's exit statuses; the sanitizers report everything else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sonblok/sonblok.h"
#include "tests/fuzz/fuzz_drive.h"

namespace {

/// The command line chosen by `choice`: bit 0 /8, bit 1 /O, bit 5 a batch over *.WAV, bit 6
/// the switches in lower case, bits 2 to 4 the target. (Bit 7 answers Y to every question.)
std::vector<std::string> argumentsFor(std::uint8_t choice) {
    static const char* const targets[] = {
        nullptr,      // the default name in the current directory
        "out.voc",    // a file name
        "SUB",        // an existing directory taken as a file name: the overwrite question
        "C:",         // the current directory of drive C
        "C:\\SUB",    // a directory on a drive
        "src.wav",    // the source itself
        "D:out.voc",  // a drive that does not exist
        "/8",         // a target that looks like a switch (four arguments)
    };
    const bool lower = (choice & 0x40) != 0;
    std::vector<std::string> arguments{(choice & 0x20) != 0 ? "*.wav" : "src.wav"};
    const char* target = targets[(choice >> 2) & 7];
    if (target != nullptr) {
        arguments.push_back(target);
    }
    if ((choice & 1) != 0) {
        arguments.push_back("/8");
    }
    if ((choice & 2) != 0) {
        arguments.push_back(lower ? "/o" : "/O");
    }
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const fuzzing::DriveRun run{"sonblok", sonblok::sonblokMain, "src.wav", argumentsFor(data[0]),
                                (data[0] & 0x80) != 0 ? "YYYYYYYY" : ""};
    const int status = fuzzing::runOnMemoryDrive(run, data + 1, size - 1);
    fuzzing::requireStatus(status, {0, 1, 255}, "sonblok");
    return 0;
}
