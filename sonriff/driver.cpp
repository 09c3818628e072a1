/*
 * Turns the command line into one conversion or a search over many, and each conversion into a
 * result code. Control passes from runConverter to convertFile, either directly or through
 * convertMatches once per match; convertFile checks the source, creates the target, and then has
 * the blocks walked and the WAVE file completed. One Request and one pair of work buffers serve
 * the whole run, while each file gets a Conversion of its own. A source that cannot be read on
 * leaves through abandonCorruptSourceAndEnd, which does not return, so no later match is tried.
 */
#include "sonriff/driver.h"

#include <algorithm>
#include <array>

#include "base/long_options.h"
#include "base/message_table.h"
#include "common/question.h"
#include "common/transfers.h"
#include "formats/voc.h"
#include "formats/wave.h"
#include "sonriff/arguments.h"
#include "sonriff/block_walker.h"
#include "sonriff/conversion.h"
#include "sonriff/corrupt_source.h"
#include "sonriff/file_names.h"
#include "sonriff/messages.h"
#include "sonriff/wave_writer.h"

namespace sonriff {

namespace {

// Asks whether the existing target may be replaced: true for Y, false for N; every other key
// is ignored. The end of input counts as N.
bool overwriteAllowed(platform::Platform& platform, const std::string& targetPath) {
    return common::askYesOrNo(
        platform, base::messageLine(messageTable(), Message::OverwriteQuestion, {targetPath}));
}

// Reads the 26-byte header and applies the recognition test; a failed read ends the program.
bool sourceIsVocFileOrEnd(Conversion& conversion) {
    std::array<std::uint8_t, formats::kVocHeaderSize> header{};
    const long got = conversion.platform.read(conversion.source.handle(), header);
    // Tested before the cast below, where a negative count would turn into an enormous span
    // length.
    if (got < 0) {
        abandonCorruptSourceAndEnd(conversion);
    }
    // The span covers just the bytes delivered, so a file of 10 bytes is judged by 10 bytes and
    // not by the zeros that fill the rest of the array.
    return formats::isVocFile(
        std::span<const std::uint8_t>(header.data(), static_cast<std::size_t>(got)));
}

// Writes the provisional header, walks the blocks and completes the WAVE file: true when the
// file is complete and closed. Prints the reason of a failure; the target is closed either way.
// A source that cannot be read on ends the program.
bool writeWaveFileOrEnd(Conversion& conversion) {
    platform::Platform& platform = conversion.platform;
    // Stands if the header cannot be written: no block is walked then, and the switch ends in the
    // disk-full message.
    Outcome outcome = Outcome::WriteFailed;
    if (writeWaveHeader(platform, conversion.target.handle(), conversion.request,
                        conversion.file)) {
        outcome = walkBlocks(conversion);
    }
    switch (outcome) {
        case Outcome::Done:
            if (finishWaveFile(conversion)) {
                return true;
            }
            printMessage(platform, Message::DiskFull);
            return false;
        // Needs no break, as the call is [[noreturn]] and control cannot fall into the next case.
        case Outcome::CorruptSource:
            abandonCorruptSourceAndEnd(conversion);
        case Outcome::TooLarge:
        case Outcome::WriteFailed:
            break;
    }
    printMessage(platform,
                 outcome == Outcome::TooLarge ? Message::FileTooLarge : Message::DiskFull);
    conversion.target.close();
    return false;
}

}  // namespace

int runConverter(platform::Platform& platform, const std::vector<std::string>& arguments) {
    // The long options are matched as typed, before the arguments are upper-cased.
    switch (base::longOptionOf(arguments)) {
        case base::LongOption::Help:
            printMessage(platform, Message::Banner);
            printMessage(platform, Message::UsageLine);
            printMessage(platform, Message::UsageRest);
            return 0;
        case base::LongOption::Version:
            printMessage(platform, Message::Version);
            return 0;
        case base::LongOption::None:
            break;
    }
    Request request;
    // The smaller limit wins; dataFits measures every addition against it, so a platform with
    // small files stops a conversion before the header's own limit would.
    request.riffSizeLimit = std::min(formats::kLargestRiffSize, platform.largestFileSize());
    WorkBuffers buffers;
    printMessage(platform, Message::Banner);
    if (arguments.empty()) {
        printMessage(platform, Message::UsageLine);
        return 1;
    }
    FileNames names;
    // Fills in both the request and the names; from here on the request is passed as const.
    switch (parseArguments(platform, arguments, request, names)) {
        case Examination::InvalidSwitch:
            return 0;
        case Examination::UsageAsked:
            printMessage(platform, Message::UsageLine);
            printMessage(platform, Message::UsageRest);
            return 1;
        case Examination::Proceed:
            break;
    }
    // Comes after the argument handling, so the help, version and usage texts are still printed
    // when the directory is gone.
    if (platform.startDirectoryGone()) {
        printMessage(platform, Message::DirectoryGone);
        return 1;
    }
    // Without a target name even a plain source name is searched for: BELL alone looks for
    // BELL.VOC and, once it is converted, the exit status is 18 and not 128.
    if (names.targetName.empty()) {
        return convertMatches(platform, request, buffers, names.sourceName);
    }
    return convertFile(platform, request, buffers, addExtension(names.sourceName, kVocExtension),
                       addExtension(names.targetName, kWaveExtension));
}

int convertFile(platform::Platform& platform, const Request& request, WorkBuffers& buffers,
                const std::string& sourcePath, const std::string& targetPath) {
    Conversion conversion(platform, request, buffers, targetPath);
    conversion.source.take(platform.openRead(sourcePath));
    if (!conversion.source.isOpen()) {
        printMessage(platform, Message::FailToOpen, {sourcePath});
        return kNotConverted;
    }
    // This read also moves the source past its first 26 bytes, so the block walk starts from
    // there.
    if (!sourceIsVocFileOrEnd(conversion)) {
        printMessage(platform, Message::NotVocFile, {sourcePath});
        conversion.source.close();
        return kNotConverted;
    }
    // Creating the target would cut the source to nothing.
    if (platform.isSameFile(conversion.source.handle(), targetPath)) {
        printMessage(platform, Message::FailToOpen, {targetPath});
        conversion.source.close();
        return kNotConverted;
    }
    // Asked before create, which would empty an existing file; a refusal therefore leaves the old
    // target as it was.
    if (platform.exists(targetPath) && !overwriteAllowed(platform, targetPath)) {
        conversion.source.close();
        return kNotConverted;
    }
    conversion.target.take(platform.create(targetPath));
    if (!conversion.target.isOpen()) {
        printMessage(platform, Message::FailToOpen, {targetPath});
        conversion.source.close();
        return kNotConverted;
    }
    printMessage(platform, Message::Converting, {sourcePath});
    const bool complete = writeWaveFileOrEnd(conversion);
    conversion.source.close();
    printMessage(platform, Message::LineEnd);
    if (complete) {
        return kConverted;
    }
    // The target was closed by writeWaveFileOrEnd, so the incomplete file can be deleted by its
    // name here. A target that was overwritten is gone as well.
    platform.remove(targetPath);
    return kConversionFailed;
}

int convertMatches(platform::Platform& platform, const Request& request, WorkBuffers& buffers,
                   const std::string& sourceName) {
    const std::string pattern = addExtension(sourceName, kVocExtension);
    // Put back before each match to open it: with SOUNDS\*.VOC a match BELL.VOC is read as
    // SOUNDS\BELL.VOC, while its target is BELL.WAV in the current directory.
    const std::string prefix = searchPrefix(pattern);
    platform::SearchState search;
    if (!platform.findFirst(pattern, platform::kSearchArchive, search)) {
        printMessage(platform, Message::FileNotFound);
        return kSearchFoundNothing;
    }
    bool first = true;
    do {
        const std::string sourcePath = prefix + search.name;
        const std::string targetPath = targetNameForMatch(search.name);
        const int result = convertFile(platform, request, buffers, sourcePath, targetPath);
        if (!first) {
            printMessage(platform, Message::Completion, {sourcePath, targetPath});
        }
        // Only a failed conversion stops the search. A match that was not converted, such as one
        // whose overwrite was declined, gives kNotConverted, and the loop goes on to the next.
        if (result == kConversionFailed) {
            return 0;
        }
        first = false;
    } while (platform.findNext(search));
    return kSearchUsedUp;
}

}  // namespace sonriff
