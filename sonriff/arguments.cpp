#include "sonriff/arguments.h"

#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "sonriff/messages.h"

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

// "ON" (only these two characters are compared) gives true, exactly "OFF" gives false.
std::optional<bool> onOff(std::string_view text) {
    if (text.substr(0, 2) == "ON") {
        return true;
    }
    if (text == "OFF") {
        return false;
    }
    return std::nullopt;
}

// Applies one switch (the text after its "/"): false when it is invalid.
bool applySwitch(std::string_view text, Request& request) {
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
            request.targetChannels = static_cast<std::uint16_t>(*channels);
            return true;
        }
        case 'R': {
            const std::optional<unsigned> rate = leadingNumber(rest);
            if (!rate) {
                return false;
            }
            // 11 is accepted and changes nothing: an earlier /R22 or /R44 stands.
            if (*rate == 22 || *rate == 44) {
                request.requestedRate = *rate == 22 ? 22050 : 44100;
                return true;
            }
            return *rate == 11;
        }
        case 'S': {
            const std::optional<bool> flag = onOff(rest);
            if (!flag) {
                return false;
            }
            request.expandSilence = *flag;
            return true;
        }
        case 'L': {
            const std::optional<bool> flag = onOff(rest);
            if (!flag) {
                return false;
            }
            request.expandLoops = *flag;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

Examination parseArguments(platform::Platform& platform, const std::vector<std::string>& arguments,
                           Request& request, FileNames& names) {
    names = FileNames{};
    for (const std::string& original : arguments) {
        const std::string argument = base::toUpperAscii(original);
        if (!argument.empty() && argument[0] == '/') {
            const std::string_view text = std::string_view(argument).substr(1);
            if (!text.empty() && text[0] == '?') {
                return Examination::UsageAsked;
            }
            if (!applySwitch(text, request)) {
                printMessage(platform, Message::InvalidSwitch);
                // "/home/x.voc" is a host path typed as it is on this system.
                if (text.find('/') != std::string_view::npos) {
                    printMessage(platform, Message::SwitchLooksLikePath);
                }
                return Examination::InvalidSwitch;
            }
        } else if (names.sourceName.empty()) {
            names.sourceName = argument;
        } else if (names.targetName.empty()) {
            names.targetName = argument;
        } else {
            printMessage(platform, Message::ExtraParameter, {argument});
        }
    }
    return Examination::Proceed;
}

}  // namespace sonriff
