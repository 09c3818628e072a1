#include "sonriff/driver.h"

#include <algorithm>
#include <array>

#include "formats/voc.h"
#include "formats/wave.h"
#include "platform/text.h"
#include "sonriff/arguments.h"
#include "sonriff/block_walker.h"
#include "sonriff/corrupt_source.h"
#include "sonriff/messages.h"
#include "sonriff/names.h"
#include "sonriff/sonriff.h"
#include "sonriff/wave_writer.h"

namespace sonriff {

namespace {

void printBanner(platform::Platform& platform) {
    platform.writeOut("\nQuavrine VOC to WAVE file converter.   Version 2.02\n");
    platform.writeOut("Copyright (c) Quavrine. All rights reserved.\n");
    platform.writeOut("Converts Quavrine voice files into RIFF WAVE files.\n");
    platform.writeOut("\n");
}

// Asks whether the existing target may be replaced: true for Y, false for N; every other key
// is ignored. The end of input counts as N.
bool overwriteAllowed(platform::Platform& platform, const std::string& targetPath) {
    platform::printOut(platform, "%s exists, do you want to overwrite it ? (Y/N)",
                       targetPath.c_str());
    return platform::answerYesOrNo(platform);
}

// Reads the 26-byte header and applies the recognition test; a failed read ends the program.
bool sourceIsVocFile(Conversion& conversion) {
    std::array<std::uint8_t, formats::kVocHeaderSize> header{};
    const long got = conversion.platform.read(conversion.source, header);
    if (got < 0) {
        abandonCorruptSource(conversion);
    }
    return formats::isVocFile(
        std::span<const std::uint8_t>(header.data(), static_cast<std::size_t>(got)));
}

// Writes the provisional header, walks the blocks and completes the WAVE file: true when the
// file is complete and closed. Prints the reason of a failure; the target is closed either way.
bool writeWaveFile(Conversion& conversion) {
    platform::Platform& platform = conversion.platform;
    Outcome outcome = Outcome::WriteFailed;
    if (writeWaveHeader(platform, conversion.target, conversion.settings)) {
        outcome = walkBlocks(conversion);
    }
    if (outcome == Outcome::Done) {
        if (finishWaveFile(conversion)) {
            return true;
        }
        printMessage(platform, kDiskFull);
        return false;
    }
    printMessage(platform, outcome == Outcome::TooLarge ? kFileTooLarge : kDiskFull);
    platform.close(conversion.target);
    conversion.target = platform::kNoHandle;
    return false;
}

int runConverter(platform::Platform& platform, const std::vector<std::string>& arguments) {
    ConversionSettings settings;
    settings.riffSizeLimit = std::min(formats::kLargestRiffSize, platform.largestFileSize());
    printBanner(platform);
    if (arguments.empty()) {
        printUsage(platform, false);
        return 1;
    }
    FileNames names;
    switch (examineArguments(platform, arguments, settings, names)) {
        case Examination::InvalidSwitch:
            return 0;
        case Examination::UsageAsked:
            printUsage(platform, true);
            return 1;
        case Examination::Proceed:
            break;
    }
    if (names.targetName.empty()) {
        return convertMatches(platform, settings, names.sourceName);
    }
    return convertFile(platform, settings, addExtension(names.sourceName, kVocExtension),
                       addExtension(names.targetName, kWaveExtension));
}

}  // namespace

int convertFile(platform::Platform& platform, ConversionSettings& settings,
                const std::string& sourcePath, const std::string& targetPath) {
    Conversion conversion{platform, settings, platform::kNoHandle, platform::kNoHandle, targetPath};
    conversion.source = platform.openRead(sourcePath);
    if (conversion.source == platform::kNoHandle) {
        printMessage(platform, kFailToOpen, sourcePath);
        return kNotConverted;
    }
    if (!sourceIsVocFile(conversion)) {
        printMessage(platform, kNotVocFile, sourcePath);
        platform.close(conversion.source);
        return kNotConverted;
    }
    // Creating the target would cut the source to nothing.
    if (platform.isSameFile(conversion.source, targetPath)) {
        printMessage(platform, kFailToOpen, targetPath);
        platform.close(conversion.source);
        return kNotConverted;
    }
    if (platform.exists(targetPath) && !overwriteAllowed(platform, targetPath)) {
        platform.close(conversion.source);
        return kNotConverted;
    }
    conversion.target = platform.create(targetPath);
    if (conversion.target == platform::kNoHandle) {
        printMessage(platform, kFailToOpen, targetPath);
        platform.close(conversion.source);
        return kNotConverted;
    }
    platform::printOut(platform, "Converting  %s\n", sourcePath.c_str());
    const bool complete = writeWaveFile(conversion);
    platform.close(conversion.source);
    conversion.source = platform::kNoHandle;
    platform.writeOut("\n");
    if (complete) {
        return kConverted;
    }
    platform.remove(targetPath);
    return kConversionFailed;
}

int convertMatches(platform::Platform& platform, ConversionSettings& settings,
                   const std::string& sourceName) {
    const std::string pattern = addExtension(sourceName, kVocExtension);
    const std::string prefix = searchPrefix(pattern);
    platform::SearchState search;
    if (!platform.findFirst(pattern, platform::kSearchArchive, search)) {
        printMessage(platform, kFileNotFound);
        return kSearchFoundNothing;
    }
    bool first = true;
    do {
        const std::string sourcePath = prefix + search.name;
        const std::string targetPath = targetNameForMatch(search.name);
        resetSourceFields(settings);
        const int result = convertFile(platform, settings, sourcePath, targetPath);
        if (!first) {
            platform::printOut(platform, "%s -> %s done.\n", sourcePath.c_str(),
                               targetPath.c_str());
        }
        if (result == kConversionFailed) {
            return 0;
        }
        first = false;
    } while (platform.findNext(search));
    return kSearchUsedUp;
}

int sonriffMain(platform::Platform& platform, const std::vector<std::string>& arguments) {
    return platform::runProgram(platform, arguments, runConverter);
}

}  // namespace sonriff
