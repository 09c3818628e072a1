#include "sonriff/messages.h"

#include <array>
#include <string>

namespace sonriff {

namespace {

constexpr std::array<NumberedMessage, 6> kMessages{{
    {kFailToOpen, "SONRIFF: error 1000 : ", "Fail to open %s\n"},
    {kFileNotFound, "SONRIFF: error 1002 : ", "File not found \n"},
    {kDiskFull, "SONRIFF: error 1006 : ", "Disk full.\n"},
    {kFileTooLarge, "SONRIFF: error 1007 : ", "WAVE file too large.\n"},
    {kNotVocFile, "SONRIFF: error 3000 : ", "%s : Not a VOC file\n"},
    {kVoiceFileCorrupted,
     "\nSONRIFF: error 3002: ", "Voice file corrupted, cannot proceed in conversion.\n"},
}};

}  // namespace

std::span<const NumberedMessage> numberedMessages() {
    return kMessages;
}

void printMessage(platform::Platform& platform, int number, std::string_view name) {
    for (const NumberedMessage& message : kMessages) {
        if (message.number != number) {
            continue;
        }
        platform.writeOut(message.prefix);
        std::string text(message.text);
        const std::size_t slot = text.find("%s");
        if (slot != std::string::npos) {
            text.replace(slot, 2, name);
        }
        platform.writeOut(text);
        return;
    }
}

void printPassOverWarning(platform::Platform& platform) {
    platform.writeOut("SONRIFF: Warning : ");
    platform.writeOut("Pack data, skip \n");
}

}  // namespace sonriff
