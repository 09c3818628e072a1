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

enum class SourceResult {
    Opened,     // open as `sourceHandle`
    NotFound,   // error 1002
    NotOpened,  // error 1000
};

/// Completes `inFile` with ".WAV", checks that it is there as an ordinary file and opens it
/// into `sourceHandle`; in a batch both happen in `sourceDirectory`. Prints nothing.
[[nodiscard]] SourceResult openSource(platform::Platform& platform, ConversionJob& job);

enum class TargetResult {
    Created,     // open as `targetHandle`
    Declined,    // the user answered N to the overwrite question
    IsSource,    // the target is the open source itself
    NotCreated,  // the target cannot be created
};

/// The check, the question and the creation of the VOC file `targetPath`, for both modes: a
/// target that is the source itself is never created; an existing one is replaced only after
/// a Y. Prints only the question.
[[nodiscard]] TargetResult createTarget(platform::Platform& platform, ConversionJob& job);

/// Single-file mode: forms `targetPath` (a drive or directory target gives the default name
/// there), then `createTarget`.
[[nodiscard]] TargetResult prepareTarget(platform::Platform& platform, ConversionJob& job);

/// Batch mode: makes the drive and directory that the `target` argument names current; a
/// directory that cannot be made current is passed over.
void enterTargetDirectory(platform::Platform& platform, std::string target);

/// Makes the start drive current and its start directory current again: 0, or -1 when the
/// directory cannot be made current.
int restoreStartDirectory(platform::Platform& platform, const StartPlace& start);

/// The overwrite question for `targetPath`: true for Y, false for N (also at the end of
/// standard input). Every other key is ignored.
bool askOverwrite(platform::Platform& platform, const ConversionJob& job);

}  // namespace sonblok
