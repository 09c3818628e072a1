#include "sonblok/arguments.h"

namespace sonblok {

Switch switchOf(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '/') {
        return Switch::None;
    }
    switch (argument[1]) {
        case '8':
            return Switch::EightBit;
        case 'O':
        case 'o':
            return Switch::OldFormat;
        case '?':
            return Switch::Help;
        default:
            return Switch::None;
    }
}

namespace {

// Sets the flag of a /8 or /O switch: true when `argument` was one.
bool applySwitch(std::string_view argument, Request& request) {
    switch (switchOf(argument)) {
        case Switch::EightBit:
            request.eightBit = true;
            return true;
        case Switch::OldFormat:
            request.oldFormat = true;
            return true;
        default:
            return false;
    }
}

void takeTarget(const std::string& argument, Request& request) {
    request.target = argument;
    request.targetGiven = true;
}

}  // namespace

ArgumentsResult parseArguments(const std::vector<std::string>& arguments, Request& request) {
    const std::size_t count = arguments.size();
    if (count == 1 && switchOf(arguments[0]) == Switch::Help) {
        return ArgumentsResult::Help;
    }
    request.source = arguments[0];
    if (count == 2 || count == 3) {
        if (!applySwitch(arguments[1], request)) {
            takeTarget(arguments[1], request);
        }
    } else if (count >= 4) {
        takeTarget(arguments[1], request);
    }
    // The third and fourth are switches or ignored: a name after a switch is not a target.
    for (std::size_t i = 2; i < count && i < 4; ++i) {
        applySwitch(arguments[i], request);
    }
    return ArgumentsResult::Convert;
}

}  // namespace sonblok
