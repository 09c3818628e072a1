/*
 * Matches the whole argument list against two exact spellings, so a second argument beside
 * "--help" already gives None.
 */
#include "base/long_options.h"

namespace base {

LongOption longOptionOf(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return LongOption::None;
    }
    if (arguments[0] == "--help") {
        return LongOption::Help;
    }
    if (arguments[0] == "--version") {
        return LongOption::Version;
    }
    return LongOption::None;
}

}  // namespace base
