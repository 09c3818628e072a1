#pragma once
// The spine of the converter: start-up, single-file and search mode, and the conversion of
// one file with its result code.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sonriff/conversion_settings.h"

namespace sonriff {

/// Result codes of `convertFile`.
inline constexpr int kNotConverted = 0;
inline constexpr int kConverted = 128;
inline constexpr int kConversionFailed = 255;

/// Exit statuses of a search that did not end with a failed conversion: the directory
/// search's codes for no more files and for no file at all.
inline constexpr int kSearchUsedUp = 18;
inline constexpr int kSearchFoundNothing = 16;

/// Runs the converter on `arguments` and gives back the exit status: 1 after the usage
/// text, 0 after an invalid switch, else the result of `convertFile` or `convertMatches`.
int runConverter(platform::Platform& platform, const std::vector<std::string>& arguments);

/// Converts the VOC file `sourcePath` into the WAVE file `targetPath`: 128 when converted;
/// 0 when the source cannot be opened or is no VOC file, the target is the source itself,
/// the overwrite was declined or the target cannot be created; 255 when the conversion failed
/// and the target was deleted. A source that cannot be read on ends the program with error
/// 3002 (`abandonCorruptSourceAndEnd`), the WAVE file kept as far as it was converted.
int convertFile(platform::Platform& platform, const Request& request, WorkBuffers& buffers,
                const std::string& sourcePath, const std::string& targetPath);

/// Converts every file that matches `sourceName` completed with ".VOC", each into a WAVE file
/// of the same name in the current directory, and gives back the exit status: 0 after a
/// failed conversion (which ends the search), 18 when the matches are used up, 16 when none
/// was found.
int convertMatches(platform::Platform& platform, const Request& request, WorkBuffers& buffers,
                   const std::string& sourceName);

}  // namespace sonriff
