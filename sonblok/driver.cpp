/*
 * Takes a run from its arguments to its exit status. Help, version and empty command lines are
 * answered at once; otherwise a "*" in the source selects the batch loop, and its absence the
 * single-file path. Both paths open the source, create the target, then read the header and write
 * the VOC file, all on a `ConversionJob` that lives for one file. The OrEnd helpers print a
 * message and end the program on an error, so their callers go on with the good case. Drive and
 * directory are process-wide state that target handling changes, which is why they are recorded
 * first and restored at a normal end.
 */
#include "sonblok/driver.h"

#include <cstdint>

#include "base/ascii.h"
#include "base/long_options.h"
#include "base/message_table.h"
#include "common/program_end.h"
#include "common/question.h"
#include "common/transfers.h"
#include "sonblok/arguments.h"
#include "sonblok/file_names.h"
#include "sonblok/messages.h"
#include "sonblok/voc_writer.h"
#include "sonblok/wave_reader.h"

namespace sonblok {

namespace {

// The normal exit status: the restore result as a byte (0 or 255); a refused or cut-off file
// turns 0 into 1.
int finalStatus(int restoreResult, bool anyFileFailed) {
    // A failed restore gives -1, which becomes 255 as a byte and hides a refused file: (-1, true)
    // gives 255, (0, true) gives 1.
    const int status = static_cast<std::uint8_t>(restoreResult);
    return (status == 0 && anyFileFailed) ? 1 : status;
}

// The messages show the name as `openSource` completed it: an argument BELL is reported as
// BELL.WAV.
void openSourceOrEnd(platform::Platform& platform, ConversionJob& job) {
    switch (openSource(platform, job)) {
        case SourceResult::Opened:
            return;
        case SourceResult::NotFound:
            printMessage(platform, Message::NotFound, {job.inFile});
            common::endProgram(platform, 1);
        case SourceResult::NotOpened:
            printMessage(platform, Message::OpenFailed, {job.inFile});
            common::endProgram(platform, 1);
    }
    base::notReached();
}

// A target that is the source or cannot be created ends the run: the write error, the
// source closed, the start directory restored in a batch.
[[noreturn]] void failTargetAndEnd(platform::Platform& platform, ConversionJob& job,
                                   const StartPlace* batchStart) {
    reportWriteError(platform, job);
    job.source.close();
    if (batchStart != nullptr) {
        // The result is dropped because the status is 1 whether or not the directory comes back.
        restoreStartDirectory(platform, *batchStart);
    }
    common::endProgram(platform, 1);
}

// An error here ends the whole run, in a batch too, so later matches are not converted. The target
// has already been created by the time the header is read.
void readWaveHeaderOrEnd(platform::Platform& platform, ConversionJob& job) {
    switch (readWaveHeader(platform, job)) {
        case HeaderResult::Read:
            return;
        case HeaderResult::ReadFailed:
            reportReadError(platform, job);
            job.source.close();
            common::endProgram(platform, 1);
        case HeaderResult::NotRiff:
            printMessage(platform, Message::NotRiff, {job.inFile});
            common::endProgram(platform, 1);
        case HeaderResult::NotWave:
            printMessage(platform, Message::NotWave, {job.inFile});
            common::endProgram(platform, 1);
    }
    base::notReached();
}

// The header, the VOC file and the closing of the source: true when the file was converted.
bool convertOpenFilesOrEnd(platform::Platform& platform, ConversionJob& job) {
    readWaveHeaderOrEnd(platform, job);
    const WriteOutcome outcome = writeVocFile(platform, job);
    job.source.close();
    return outcome == WriteOutcome::Converted;
}

int runSingleFile(platform::Platform& platform, const Request& request, const StartPlace& start) {
    ConversionJob job(platform, request);
    job.inFile = request.source;
    // The source must be open before the target is prepared: the default target name is formed
    // from the completed `inFile`, the same-file test needs the source handle, and a drive or
    // directory change for the target would make a relative source name point elsewhere.
    openSourceOrEnd(platform, job);
    switch (prepareTarget(platform, job)) {
        case TargetResult::Created:
            break;
        case TargetResult::Declined:
            // Keeping the existing file is the user's choice, not an error, hence status 0.
            common::endProgram(platform, 0);
        case TargetResult::IsSource:
        case TargetResult::NotCreated:
            failTargetAndEnd(platform, job, nullptr);
    }
    const bool converted = convertOpenFilesOrEnd(platform, job);
    return finalStatus(restoreStartDirectory(platform, start), !converted);
}

void selectPatternDrive(platform::Platform& platform, const std::string& pattern) {
    if (base::hasDrivePrefix(pattern)) {
        platform.selectDrive(base::driveNumber(pattern[0]));
    }
}

// Converts the current match of a batch: false when it was refused or found cut off.
bool convertMatchOrEnd(platform::Platform& platform, const Request& request,
                       const StartPlace& start, const platform::SearchState& search) {
    // A new job per match starts the filter history and copy counters afresh, so no sound carries
    // over from the previous file.
    ConversionJob job(platform, request);
    job.inFile = search.name;
    job.targetPath = batchTargetName(search.name);
    // Points into the caller's search state, which outlives this job.
    job.sourceDirectory = &search.directory;
    openSourceOrEnd(platform, job);
    if (request.targetGiven) {
        enterTargetDirectory(platform, request.target);
    }
    switch (createTarget(platform, job)) {
        case TargetResult::Created:
            break;
        case TargetResult::Declined:
            // A declined overwrite counts as no failure: the batch goes on and its exit status is
            // unaffected.
            job.source.close();
            return true;
        case TargetResult::IsSource:
        case TargetResult::NotCreated:
            failTargetAndEnd(platform, job, &start);
    }
    return convertOpenFilesOrEnd(platform, job);
}

int runBatch(platform::Platform& platform, const Request& request, const StartPlace& start) {
    const std::string& batchPattern = request.source;
    selectPatternDrive(platform, batchPattern);
    platform::SearchState search;
    if (!platform.findFirst(batchPattern, platform::kSearchOrdinary, search)) {
        printMessage(platform, Message::NotFound, {batchPattern});
        common::endProgram(platform, 1);
    }
    bool anyFileFailed = false;
    for (;;) {
        // A match without room for an extension gives no target name and is passed over.
        if (search.name.size() >= 4 && !convertMatchOrEnd(platform, request, start, search)) {
            anyFileFailed = true;
        }
        // The search is asked first, so after the last match the loop ends and the restore happens
        // once, in the return below, where its result counts.
        if (!platform.findNext(search)) {
            break;
        }
        // Each match enters the target directory anew. Without going back first, a relative target
        // OUT would be looked for inside OUT from the second match on.
        restoreStartDirectory(platform, start);
        selectPatternDrive(platform, batchPattern);
    }
    return finalStatus(restoreStartDirectory(platform, start), anyFileFailed);
}

// Makes the drive of a drive-prefixed target current; the target keeps its letter in upper
// case.
void selectTargetDrive(platform::Platform& platform, std::string& target) {
    // Needs a target with a drive prefix, which both callers check. The change is made in the
    // caller's own copy, so d:out becomes D:out there while the request keeps its text.
    target[0] = base::upperAscii(target[0]);
    platform.selectDrive(base::driveNumber(target[0]));
}

}  // namespace

SourceResult openSource(platform::Platform& platform, ConversionJob& job) {
    job.inFile = withWaveExtension(job.inFile);
    bool found = false;
    // `findFirst` is given no directory here and serves the single-file case; a batch match is
    // checked in the directory it was found in, since the current one may by now be that of the
    // target.
    if (job.sourceDirectory != nullptr) {
        found = platform.exists(job.inFile, job.sourceDirectory);
    } else {
        platform::SearchState search;
        found = platform.findFirst(job.inFile, platform::kSearchOrdinary, search);
    }
    if (!found) {
        return SourceResult::NotFound;
    }
    job.source.take(platform.openRead(job.inFile, job.sourceDirectory));
    return job.source.isOpen() ? SourceResult::Opened : SourceResult::NotOpened;
}

TargetResult createTarget(platform::Platform& platform, ConversionJob& job) {
    // A name not yet in use needs neither the same-file test nor the question. For an existing one
    // the test comes first, so the user is never asked about overwriting the source.
    if (platform.exists(job.targetPath)) {
        // Creating the open source under another spelling or through a link would cut the
        // WAVE file to nothing.
        if (platform.isSameFile(job.source.handle(), job.targetPath)) {
            return TargetResult::IsSource;
        }
        if (!askOverwrite(platform, job)) {
            return TargetResult::Declined;
        }
    }
    job.target.take(platform.create(job.targetPath));
    return job.target.isOpen() ? TargetResult::Created : TargetResult::NotCreated;
}

TargetResult prepareTarget(platform::Platform& platform, ConversionJob& job) {
    // Worked on as copies, because the request stays unchanged for the whole run.
    std::string target = job.request.target;
    bool targetGiven = job.request.targetGiven;
    if (targetGiven && base::hasDrivePrefix(target)) {
        selectTargetDrive(platform, target);
        // A drive and directory, or a drive alone: the default name is created there.
        if (platform.changeDirectory(target) == 0 || target.size() == 2) {
            targetGiven = false;
        }
    }
    // Relies on `openSource` having completed `inFile`: an uncompleted BELL would lose all four
    // letters and give ".VOC".
    job.targetPath = targetGiven ? target : defaultTargetName(job.inFile);
    return createTarget(platform, job);
}

void enterTargetDirectory(platform::Platform& platform, std::string target) {
    if (base::hasDrivePrefix(target)) {
        selectTargetDrive(platform, target);
    }
    // The result is ignored, so after a failure the VOC file is created in whatever directory is
    // then current.
    platform.changeDirectory(target);
}

int restoreStartDirectory(platform::Platform& platform, const StartPlace& start) {
    platform.selectDrive(start.drive);
    // This result alone decides the return value; that of the drive selection is not looked at.
    return platform.restorePlace(start.directory);
}

bool askOverwrite(platform::Platform& platform, const ConversionJob& job) {
    return common::askYesOrNo(
        platform, base::messageLine(messageTable(), Message::OverwriteQuestion, {job.targetPath}));
}

int runConverter(platform::Platform& platform, const std::vector<std::string>& arguments) {
    switch (base::longOptionOf(arguments)) {
        case base::LongOption::Help:
            printMessage(platform, Message::Banner);
            printMessage(platform, Message::UsageLine);
            printMessage(platform, Message::HelpLines);
            return 0;
        case base::LongOption::Version:
            printMessage(platform, Message::Version);
            return 0;
        case base::LongOption::None:
            break;
    }
    if (arguments.empty()) {
        printMessage(platform, Message::Banner);
        printMessage(platform, Message::UsageLine);
        return 0;
    }
    printMessage(platform, Message::Banner);
    // Recorded before any drive or directory is changed, since every later restore goes back to
    // this place.
    const StartPlace start{platform.currentDrive(), platform.currentPlace()};
    Request request;
    if (parseArguments(arguments, request) == ArgumentsResult::Help) {
        printMessage(platform, Message::UsageLine);
        printMessage(platform, Message::HelpLines);
        return 0;
    }
    // Tested after the arguments are parsed, so "/?" still gets its help when the start directory
    // is gone.
    if (platform.startDirectoryGone()) {
        printMessage(platform, Message::DirectoryGone);
        return 1;
    }
    // The "*" may stand anywhere in the source; a "?" does not start a batch.
    if (request.source.find('*') != std::string::npos) {
        return runBatch(platform, request, start);
    }
    return runSingleFile(platform, request, start);
}

}  // namespace sonblok
