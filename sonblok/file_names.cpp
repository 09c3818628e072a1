/*
 * Forms names by plain text work: ".WAV" is added to a source that lacks it, and a target swaps
 * the last four characters for ".VOC" without checking what they are.
 */
#include "sonblok/file_names.h"

#include "base/ascii.h"

namespace sonblok {

namespace {

constexpr std::size_t kExtensionLength = 4;

}  // namespace

std::string withWaveExtension(std::string name) {
    // The length test comes first because the subtraction after it would wrap around for a shorter
    // name.
    if (name.size() < kExtensionLength ||
        !base::equalsIgnoringCase(std::string_view(name).substr(name.size() - kExtensionLength),
                                  ".WAV")) {
        name += ".WAV";
    }
    return name;
}

std::string defaultTargetName(const std::string& inFile) {
    const std::size_t separator = inFile.rfind('\\');
    const std::string base = separator == std::string::npos ? inFile : inFile.substr(separator + 1);
    // A name under four characters keeps nothing and becomes just ".VOC".
    const std::size_t keep = base.size() >= kExtensionLength ? base.size() - kExtensionLength : 0;
    return base.substr(0, keep) + ".VOC";
}

std::string batchTargetName(const std::string& match) {
    const std::size_t keep = match.size() >= kExtensionLength ? match.size() - kExtensionLength : 0;
    return match.substr(0, keep) + ".VOC";
}

}  // namespace sonblok
