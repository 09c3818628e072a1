/*
 * Makes a file name fit to stand in a message. A name without control bytes comes back unchanged,
 * even with spaces or quotes in it. One control byte puts the whole name in quoted form, built run
 * by run, with escaped spelling the control bytes.
 */
#include "sonconv/report/names.h"

#include <algorithm>

namespace sonconv {

namespace {

bool isControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a control
    // byte without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

/// One control byte inside $'...': its C escape, or three octal digits.
std::string escaped(char c) {
    switch (c) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            break;
    }
    const auto byte = static_cast<unsigned char>(c);
    std::string digits = "\\";
    // Three bits a digit, top bits first: 0x1B gives 0, 3, 3 and so \033.
    digits.push_back(static_cast<char>('0' + (byte >> 6)));
    digits.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
    digits.push_back(static_cast<char>('0' + (byte & 7)));
    return digits;
}

}  // namespace

std::string shownName(std::string_view name) {
    if (std::none_of(name.begin(), name.end(), isControl)) {
        return std::string(name);
    }
    // Runs of ordinary bytes go in '...' (a quote as '\''), runs of control bytes in $'...'.
    std::string shown;
    std::size_t i = 0;
    while (i < name.size()) {
        const bool control = isControl(name[i]);
        shown += control ? "$'" : "'";
        // The run's first byte matches by definition, so each run takes at least one byte and the
        // outer loop ends.
        for (; i < name.size() && isControl(name[i]) == control; ++i) {
            if (control) {
                shown += escaped(name[i]);
            } else if (name[i] == '\'') {
                shown += "'\\''";
            } else {
                shown.push_back(name[i]);
            }
        }
        shown.push_back('\'');
    }
    return shown;
}

}  // namespace sonconv
