/*
 * Formats in two passes, first measuring the text, then writing it.
 */
#include "tests/support/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace harness {

std::string formatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list sizing;
    // The measuring pass uses up its argument list, so it gets a copy.
    va_copy(sizing, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (length > 0) {
        // One more byte for the terminating zero, cut off again below.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(arguments);
    return text;
}

}  // namespace harness
