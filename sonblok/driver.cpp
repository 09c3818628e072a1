#include "sonblok/driver.h"

#include <cstdint>

#include "platform/text.h"
#include "sonblok/arguments.h"
#include "sonblok/file_names.h"
#include "sonblok/messages.h"
#include "sonblok/voc_writer.h"
#include "sonblok/wave_reader.h"

namespace sonblok {

namespace {

void closeSource(platform::Platform& platform, ConversionJob& job) {
    platform.close(job.sourceHandle);
    job.sourceHandle = platform::kNoHandle;
}

// The normal exit status: the restore result as a byte (0 or 255); a refused or cut-off file
// turns 0 into 1.
int finalStatus(int restoreResult, bool anyFileFailed) {
    const int status = static_cast<std::uint8_t>(restoreResult);
    return (status == 0 && anyFileFailed) ? 1 : status;
}

// Creates `targetPath`: true, or false when it cannot be created.
bool createTarget(platform::Platform& platform, ConversionJob& job) {
    job.targetHandle = platform.create(job.targetPath);
    return job.targetHandle != platform::kNoHandle;
}

// Whether `targetPath` is the open source under another spelling or through a link:
// creating it would cut the WAVE file to nothing.
bool targetIsSource(platform::Platform& platform, const ConversionJob& job) {
    return platform.isSameFile(job.sourceHandle, job.targetPath);
}

int runSingleFile(platform::Platform& platform, ConversionJob& job, const StartPlace& start) {
    openSource(platform, job);
    if (!prepareTarget(platform, job)) {
        endProgram(platform, 0);
    }
    readWaveHeader(platform, job);
    const WriteOutcome outcome = writeVocFile(platform, job);
    closeSource(platform, job);
    return finalStatus(restoreStartDirectory(platform, start), outcome != WriteOutcome::Converted);
}

void selectPatternDrive(platform::Platform& platform, const std::string& pattern) {
    if (hasDrivePrefix(pattern)) {
        platform.selectDrive(driveNumber(pattern[0]));
    }
}

// Converts the current match of a batch: false when it was refused or found cut off.
bool convertMatch(platform::Platform& platform, ConversionJob& job, const StartPlace& start,
                  const std::string& match) {
    job.inFile = match;
    job.targetPath = batchTargetName(match);
    openSource(platform, job);
    if (job.outFileGiven) {
        enterTargetDirectory(platform, job);
    }
    if (platform.exists(job.targetPath)) {
        if (targetIsSource(platform, job)) {
            reportWriteError(platform, job);
            closeSource(platform, job);
            restoreStartDirectory(platform, start);
            endProgram(platform, 1);
        }
        if (!askOverwrite(platform, job)) {
            closeSource(platform, job);
            return true;
        }
    }
    if (!createTarget(platform, job)) {
        reportWriteError(platform, job);
        closeSource(platform, job);
        restoreStartDirectory(platform, start);
        endProgram(platform, 1);
    }
    readWaveHeader(platform, job);
    const WriteOutcome outcome = writeVocFile(platform, job);
    job.dataSize = 0;
    job.kilobytesCopied = 0;
    job.dataKib = 0;
    closeSource(platform, job);
    return outcome == WriteOutcome::Converted;
}

int runBatch(platform::Platform& platform, ConversionJob& job, const StartPlace& start) {
    const std::string batchPattern = job.inFile;
    selectPatternDrive(platform, batchPattern);
    platform::SearchState search;
    if (!platform.findFirst(batchPattern, platform::kSearchOrdinary, search)) {
        printMessage(platform, Message::NotFound, batchPattern);
        endProgram(platform, 1);
    }
    job.sourceDirectory = &search.directory;
    bool anyFileFailed = false;
    for (;;) {
        // A match without room for an extension gives no target name and is passed over.
        if (search.name.size() >= 4 && !convertMatch(platform, job, start, search.name)) {
            anyFileFailed = true;
        }
        if (!platform.findNext(search)) {
            break;
        }
        restoreStartDirectory(platform, start);
        selectPatternDrive(platform, batchPattern);
    }
    return finalStatus(restoreStartDirectory(platform, start), anyFileFailed);
}

}  // namespace

void openSource(platform::Platform& platform, ConversionJob& job) {
    job.inFile = withWaveExtension(job.inFile);
    bool found = false;
    if (job.sourceDirectory != nullptr) {
        found = platform.exists(job.inFile, job.sourceDirectory);
    } else {
        platform::SearchState search;
        found = platform.findFirst(job.inFile, platform::kSearchOrdinary, search);
    }
    if (!found) {
        printMessage(platform, Message::NotFound, job.inFile);
        endProgram(platform, 1);
    }
    job.sourceHandle = platform.openRead(job.inFile, job.sourceDirectory);
    if (job.sourceHandle == platform::kNoHandle) {
        printMessage(platform, Message::OpenFailed, job.inFile);
        endProgram(platform, 1);
    }
}

bool prepareTarget(platform::Platform& platform, ConversionJob& job) {
    if (job.outFileGiven && hasDrivePrefix(job.outFile)) {
        job.outFile[0] = static_cast<char>(driveNumber(job.outFile[0]) - 1 + 'A');
        platform.selectDrive(driveNumber(job.outFile[0]));
        if (platform.changeDirectory(job.outFile) == 0) {
            // A drive and directory: the default name is created there.
            job.outFileGiven = false;
            job.outFile.clear();
        } else if (job.outFile.size() == 2) {
            job.outFileGiven = false;
        }
    }
    if (!job.outFileGiven) {
        job.outFile = defaultTargetName(job.inFile);
    }
    job.targetPath = job.outFile;
    if (platform.exists(job.targetPath)) {
        if (targetIsSource(platform, job)) {
            reportWriteError(platform, job);
            closeSource(platform, job);
            endProgram(platform, 1);
        }
        if (!askOverwrite(platform, job)) {
            return false;
        }
    }
    if (!createTarget(platform, job)) {
        reportWriteError(platform, job);
        closeSource(platform, job);
        endProgram(platform, 1);
    }
    return true;
}

void enterTargetDirectory(platform::Platform& platform, ConversionJob& job) {
    if (hasDrivePrefix(job.outFile)) {
        job.outFile[0] = static_cast<char>(driveNumber(job.outFile[0]) - 1 + 'A');
        platform.selectDrive(driveNumber(job.outFile[0]));
    }
    platform.changeDirectory(job.outFile);
}

int restoreStartDirectory(platform::Platform& platform, const StartPlace& start) {
    platform.selectDrive(start.drive);
    return platform.restorePlace(start.directory);
}

bool askOverwrite(platform::Platform& platform, const ConversionJob& job) {
    printMessage(platform, Message::OverwriteQuestion, job.targetPath);
    return platform::answerYesOrNo(platform);
}

int runConverter(platform::Platform& platform, const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        printBanner(platform);
        printUsageLine(platform);
        return 0;
    }
    printBanner(platform);
    const StartPlace start{platform.currentDrive(), platform.currentPlace()};
    ConversionJob job;
    if (parseArguments(arguments, job) == ArgumentsResult::Help) {
        printUsageLine(platform);
        printHelpLines(platform);
        return 0;
    }
    if (job.inFile.find('*') != std::string::npos) {
        return runBatch(platform, job, start);
    }
    return runSingleFile(platform, job, start);
}

}  // namespace sonblok
