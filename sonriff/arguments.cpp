#include "sonriff/arguments.h"

#include <optional>
#include <string_view>

#include "platform/text.h"

namespace sonriff {

namespace {

// The decimal number at the start of `text`, which must begin with a digit; the characters
// after the digits are ignored. Numbers too large for the switches saturate.
std::optional<unsigned> leadingNumber(std::string_view text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    constexpr unsigned kCeiling = 100000;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > kCeiling) {
            value = kCeiling;
        }
    }
    return value;
}

// "ON" (only these two characters are compared) gives 1, exactly "OFF" gives 0.
std::optional<std::uint16_t> onOff(std::string_view text) {
    if (text.substr(0, 2) == "ON") {
        return 1;
    }
    if (text == "OFF") {
        return 0;
    }
    return std::nullopt;
}

// Applies one switch (the text after its "/"): false when it is invalid.
bool applySwitch(std::string_view text, ConversionSettings& settings) {
    if (text.empty()) {
        return false;
    }
    const std::string_view rest = text.substr(1);
    switch (text[0]) {
        case 'C': {
            const std::optional<unsigned> channels = leadingNumber(rest);
            if (!channels || (*channels != 1 && *channels != 2)) {
                return false;
            }
            settings.targetChannels = static_cast<std::uint16_t>(*channels);
            return true;
        }
        case 'R': {
            const std::optional<unsigned> rate = leadingNumber(rest);
            if (!rate) {
                return false;
            }
            // 11 is accepted and changes nothing: an earlier /R22 or /R44 stands.
            if (*rate == 22 || *rate == 44) {
                settings.requestedRate = *rate == 22 ? 22050 : 44100;
                settings.targetRate = settings.requestedRate;
                return true;
            }
            return *rate == 11;
        }
        case 'S': {
            const std::optional<std::uint16_t> flag = onOff(rest);
            if (!flag) {
                return false;
            }
            settings.expandSilence = *flag;
            return true;
        }
        case 'L': {
            const std::optional<std::uint16_t> flag = onOff(rest);
            if (!flag) {
                return false;
            }
            settings.expandLoops = *flag;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

Examination examineArguments(platform::Platform& platform,
                             const std::vector<std::string>& arguments,
                             ConversionSettings& settings, FileNames& names) {
    names = FileNames{};
    for (const std::string& original : arguments) {
        const std::string argument = platform::toUpperAscii(original);
        if (!argument.empty() && argument[0] == '/') {
            const std::string_view text = std::string_view(argument).substr(1);
            if (!text.empty() && text[0] == '?') {
                return Examination::UsageAsked;
            }
            if (!applySwitch(text, settings)) {
                platform.writeOut("invalid switch\n");
                return Examination::InvalidSwitch;
            }
        } else if (names.sourceName.empty()) {
            names.sourceName = argument;
        } else if (names.targetName.empty()) {
            names.targetName = argument;
        } else {
            platform::printOut(platform, "extra parameter %s is ignored\n", argument.c_str());
        }
    }
    return Examination::Proceed;
}

void printUsage(platform::Platform& platform, bool allLines) {
    platform.writeOut("Usage: SONRIFF <sourcefile> [targetfile] [/C] [/R] [/L] [/S] [/?]\n\n");
    if (!allLines) {
        return;
    }
    platform.writeOut("where  /C[1|2]        : Channel, mono or stereo.\n");
    platform.writeOut("       /R[11|22|44]   : Sampling Rate, default 11k.\n");
    platform.writeOut("       /S[ON|OFF]     : Expand Silence, default off.\n");
    platform.writeOut("       /L[ON|OFF]     : Expand repeat loop, default off.\n");
}

}  // namespace sonriff
