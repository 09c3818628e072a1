#include "sonblok/file_names.h"

#include "platform/text.h"

namespace sonblok {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr std::size_t kExtensionLength = 4;

}  // namespace

bool hasDrivePrefix(std::string_view name) {
    return name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':';
}

int driveNumber(char letter) {
    const char upper =
        (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    return upper - 'A' + 1;
}

std::string withWaveExtension(std::string name) {
    if (name.size() < kExtensionLength ||
        !platform::equalsIgnoringCase(std::string_view(name).substr(name.size() - kExtensionLength),
                                      ".WAV")) {
        name += ".WAV";
    }
    return name;
}

std::string defaultTargetName(const std::string& inFile) {
    const std::size_t separator = inFile.rfind('\\');
    const std::string base = separator == std::string::npos ? inFile : inFile.substr(separator + 1);
    const std::size_t keep = base.size() >= kExtensionLength ? base.size() - kExtensionLength : 0;
    return base.substr(0, keep) + ".VOC";
}

std::string batchTargetName(const std::string& match) {
    const std::size_t keep = match.size() >= kExtensionLength ? match.size() - kExtensionLength : 0;
    return match.substr(0, keep) + ".VOC";
}

}  // namespace sonblok
