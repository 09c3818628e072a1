/*
 * Folds and compares names byte by byte through upperAscii, so the result doesn't depend on the
 * locale and bytes outside a-z pass unchanged.
 */
#include "base/ascii.h"

namespace base {

std::string toUpperAscii(std::string text) {
    for (char& c : text) {
        c = upperAscii(c);
    }
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace base
