#pragma once
// The spine of the converter: start-up, single-file and batch mode, the source and target
// files, the drives and directories, and the exit status.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sonblok/conversion_job.h"

namespace sonblok {

/// The drive and directory current at start, made current again at the end.
struct StartPlace {
    int drive = 0;
    platform::DirectoryPlace directory;
};

/// Runs the converter on `arguments` and gives back the exit status: 0 after a normal end,
/// 255 when the start directory cannot be made current again, and 1 when a file was refused
/// or found cut off (with 255 taking precedence). Errors that end the run call
/// `platform.exitProgram`.
int runConverter(platform::Platform& platform, const std::vector<std::string>& arguments);

/// Completes `inFile` with ".WAV", checks that it is there as an ordinary file and opens it
/// into `sourceHandle`; in a batch both happen in `sourceDirectory`. Returns only on success:
/// error 1002 (not found) and error 1000 (not opened) end the program with status 1.
void openSource(platform::Platform& platform, ConversionJob& job);

/// Single-file mode: forms `targetPath` (a drive or directory target gives the default name
/// there), asks before an existing file is replaced and creates the VOC file. False when the
/// user declined. A target that is the source itself, or one that cannot be created, prints
/// the write error, closes the WAVE file and ends the program with status 1.
bool prepareTarget(platform::Platform& platform, ConversionJob& job);

/// Batch mode: makes the drive and directory that `outFile` names current; a directory that
/// cannot be made current is passed over.
void enterTargetDirectory(platform::Platform& platform, ConversionJob& job);

/// Makes the start drive current and its start directory current again: 0, or -1 when the
/// directory cannot be made current.
int restoreStartDirectory(platform::Platform& platform, const StartPlace& start);

/// The overwrite question for `targetPath`: true for Y, false for N (also at the end of
/// standard input). Every other key is ignored.
bool askOverwrite(platform::Platform& platform, const ConversionJob& job);

}  // namespace sonblok
