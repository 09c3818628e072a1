#include "platform/text.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace platform {

namespace {

std::string formatList(const char* format, va_list arguments) {
    va_list sizing;
    va_copy(sizing, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

std::string formatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatList(format, arguments);
    va_end(arguments);
    return text;
}

void printOut(Platform& platform, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatList(format, arguments);
    va_end(arguments);
    platform.writeOut(text);
}

void printConsole(Platform& platform, const char* format, ...) {
    // Progress lines come by the thousand: one that fits a line of the console is formatted
    // once, on the stack, and only a longer one is sized and formatted into a string.
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof line) {
        va_end(again);
        platform.writeConsole(std::string_view(line, static_cast<std::size_t>(length)));
        return;
    }
    const std::string text = formatList(format, again);
    va_end(again);
    platform.writeConsole(text);
}

}  // namespace platform
