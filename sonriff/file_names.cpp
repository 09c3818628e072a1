/*
 * Builds source, target and search names by cutting strings at their last dot or separator,
 * without asking the file system.
 */
#include "sonriff/file_names.h"

namespace sonriff {

namespace {

constexpr std::string_view kSeparators = "\\/";

// Where the last component of `name` begins.
std::size_t lastComponentStart(std::string_view name) {
    const std::size_t separator = name.find_last_of("\\/:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string addExtension(std::string name, std::string_view extension) {
    const std::size_t start = lastComponentStart(name);
    const std::size_t dot = name.rfind('.');
    // In A.DIR\BELL the last dot is at 1 but the last component starts at 6, so that dot belongs
    // to the directory.
    if (dot == std::string::npos || dot < start) {
        return name.append(extension);
    }
    // A "." after another "." belongs to a parent-directory reference, not an extension.
    if (dot > start && name[dot - 1] == '.') {
        return name.append(extension);
    }
    name.resize(dot);
    return name.append(extension);
}

std::string searchPrefix(std::string_view pattern) {
    std::size_t end = pattern.find_last_of(kSeparators);
    if (end == std::string_view::npos) {
        // A drive colon counts only without a separator: C:*.VOC gives the prefix C:.
        end = pattern.rfind(':');
    }
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(pattern.substr(0, end + 1));
}

std::string targetNameForMatch(std::string_view match) {
    const std::size_t dot = match.rfind('.');
    // Without a dot, the count is npos and substr keeps the whole name.
    std::string name(match.substr(0, dot));
    return name.append(kWaveExtension);
}

}  // namespace sonriff
