// Drives, names and the directory search on POSIX. The host tells names apart by case, the
// programs do not: every component is looked up exactly first and otherwise without regard to
// case. The platform keeps a current directory per drive itself and never changes the
// process's working directory.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/posix_state.h"
#include "platform/text.h"

namespace platform {

namespace {

// Both characters separate, so `splitName` serves the programs' names and host paths alike.
bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only a-z change. Bytes outside ASCII pass through, so accented letters still differ by case in
// patterns and in the search order.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool hasDrivePrefix(std::string_view name) {
    return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

// Empty parts are dropped: `\A\\B\` gives "A" and "B", and an empty path gives no parts. A leading
// or trailing separator is lost here, so `resolveName` looks for those itself. "." and ".." are
// kept for the caller to interpret.
std::vector<std::string> splitName(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) {
            ++end;
        }
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

/// The entry names of the host directory `path`, without "." and "..".
std::optional<std::vector<std::string>> readDirectory(const std::string& path) {
    DIR* directory = opendir(path.c_str());
    // No value means the directory could not be opened, which callers must tell apart from an
    // empty list.
    if (directory == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(directory);
    return names;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    // A root of "/" already ends in the separator: "/" and "A" give "/A", not "//A".
    if (!directory.empty() && directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

/// The stored name of the entry `name` in the host directory `directoryPath`: the exact name
/// when it exists, else the first in byte order of those equal to it without regard to case.
std::optional<std::string> lookUpEntry(const std::string& directoryPath, const std::string& name) {
    struct stat status {};
    // `lstat` does not follow links, so a link that leads nowhere still counts as an existing
    // entry.
    if (lstat(joinPath(directoryPath, name).c_str(), &status) == 0) {
        return name;
    }
    // Only a missing entry justifies the search without regard to case. After any other error,
    // such as a refused permission, the exact name may exist, and another spelling would be the
    // wrong file.
    if (errno != ENOENT) {
        return std::nullopt;
    }
    const auto names = readDirectory(directoryPath);
    if (!names) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    // The host lists entries in no fixed order, so the smallest is kept to give the same answer
    // each time: for "readme", "README" wins over "Readme" because 'E' sorts before 'e'.
    for (const std::string& candidate : *names) {
        if (equalsIgnoringCase(candidate, name) && (!best || candidate < *best)) {
            best = candidate;
        }
    }
    return best;
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    // `stat` follows links, so a link to a directory can be walked through like a directory.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// "*" matches any run of bytes, "?" exactly one; letters compared without regard to case.
bool matchesPattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; its place and the current byte are kept in case
            // that fails.
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || upperAscii(pattern[p]) == upperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            // On a mismatch the latest star takes one more byte and matching resumes after it.
            // With "*AB" and "aab", 'B' fails against the second 'a', so the star takes the first
            // 'a' and "AB" then matches the rest. Earlier stars never need another try.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern must be stars, each matching nothing:
    // "A*" matches "A".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

/// The search order: a-z taken as A-Z, byte by byte; equal names so taken by their bytes.
bool searchOrder(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as unsigned, so bytes above 127 sort after ASCII even where `char` is signed.
        const auto x = static_cast<unsigned char>(upperAscii(a[i]));
        const auto y = static_cast<unsigned char>(upperAscii(b[i]));
        if (x != y) {
            return x < y;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Names that differ only in case still need a fixed order, because `std::sort` does not keep
    // equal elements in place.
    return a < b;
}

/// Found by a search: a regular file (a link to one counts) that is not hidden, whose name
/// can be read back neither as a path nor as a drive.
bool isSearchable(const std::string& directoryPath, const std::string& name) {
    if (name.empty() || name[0] == '.' || name.find_first_of("\\:") != std::string::npos) {
        return false;
    }
    struct stat status {};
    return stat(joinPath(directoryPath, name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

// Drives are numbered from 1 for A, so C is 3. An unknown number gives the size of the list, which
// callers must test for before they index it.
std::size_t driveIndex(const PosixState& state, int number) {
    for (std::size_t i = 0; i < state.drives.size(); ++i) {
        if (state.drives[i].letter - 'A' + 1 == number) {
            return i;
        }
    }
    return state.drives.size();
}

std::vector<std::string> splitHostPath(std::string_view path) {
    std::vector<std::string> components;
    for (std::string& part : splitName(path)) {
        // ".." is taken out in the text, and at the top it is dropped: "/a/./b/../c" gives "a" and
        // "c", and "../x" gives "x".
        if (part == "..") {
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (part != ".") {
            components.push_back(std::move(part));
        }
    }
    return components;
}

// `drive` must be a valid index; it is not checked here. The components are joined as they are, so
// they need the spelling stored on the host.
std::string hostPath(const PosixState& state, std::size_t drive,
                     const std::vector<std::string>& components) {
    std::string path = state.drives[drive].hostRoot;
    for (const std::string& component : components) {
        path = joinPath(path, component);
    }
    return path;
}

std::string hostPath(const PosixState& state, const ResolvedName& name) {
    std::string path = hostPath(state, name.drive, name.directory);
    return name.last.empty() ? path : joinPath(path, name.last);
}

// Chooses the drive, then the starting directory, then walks the parts one at a time, replacing
// each by its stored spelling. `ok` is set once the directory part has been walked, and `found`
// tells whether the name itself exists. A new file in an existing directory is thus ok but not
// found, while a missing directory on the way ends the walk before `ok` is set.
ResolvedName resolveName(const PosixState& state, std::string_view name, const DirectoryPlace* base,
                         bool lookUpLast) {
    ResolvedName result;
    std::string_view path = name;
    if (hasDrivePrefix(name)) {
        result.drive = driveIndex(state, upperAscii(name[0]) - 'A' + 1);
        path.remove_prefix(2);
        // "C:" alone is marked so that `changeDirectory` can refuse it.
        result.driveOnly = path.empty();
    } else if (base != nullptr) {
        result.drive = driveIndex(state, base->drive);
    } else {
        result.drive = state.currentDrive;
    }
    // This has to come before the drive is used as an index below.
    if (result.drive >= state.drives.size() || name.empty()) {
        return result;
    }
    if (!path.empty() && isSeparator(path[0])) {
        result.directory.clear();
    } else if (base != nullptr && driveIndex(state, base->drive) == result.drive) {
        result.directory = base->components;
    } else {
        result.directory = state.drives[result.drive].current;
    }

    const std::vector<std::string> parts = splitName(path);
    // `SUB\`, ".." and a bare root name a directory, so every part is walked and `last` stays
    // empty. Testing for no parts first keeps `back()` from being called on an empty path.
    const bool endsAsDirectory =
        parts.empty() || isSeparator(path.back()) || parts.back() == "." || parts.back() == "..";
    const std::size_t walked = endsAsDirectory ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < walked; ++i) {
        const std::string& part = parts[i];
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // At the root ".." stays there, so it cannot climb out of the drive's host root.
            // Elsewhere it undoes the last step taken, even if that step went through a link.
            if (!result.directory.empty()) {
                result.directory.pop_back();
            }
            continue;
        }
        const std::string directoryPath = hostPath(state, result.drive, result.directory);
        const auto stored = lookUpEntry(directoryPath, part);
        if (!stored || !isDirectory(joinPath(directoryPath, *stored))) {
            return result;
        }
        // The stored spelling is kept, since the next host path is built from it and the host
        // minds case.
        result.directory.push_back(*stored);
    }
    result.ok = true;
    if (endsAsDirectory) {
        // Checked even when no part was walked, because a remembered current directory may have
        // been deleted since.
        result.found = isDirectory(hostPath(state, result.drive, result.directory));
        return result;
    }
    // `findFirst` asks for this: its last part is a pattern and not the name of an entry.
    if (!lookUpLast) {
        result.last = parts.back();
        return result;
    }
    const auto stored = lookUpEntry(hostPath(state, result.drive, result.directory), parts.back());
    result.found = stored.has_value();
    // A name that was not found keeps the spelling it was given.
    result.last = stored.value_or(parts.back());
    return result;
}

int PosixPlatform::currentDrive() const {
    if (state_->currentDrive >= state_->drives.size()) {
        return 0;
    }
    return state_->drives[state_->currentDrive].letter - 'A' + 1;
}

// Only the selection changes; each drive keeps its own current directory. An unknown drive leaves
// the selection as it was.
int PosixPlatform::selectDrive(int drive) {
    const std::size_t index = driveIndex(*state_, drive);
    if (index >= state_->drives.size()) {
        return -1;
    }
    state_->currentDrive = index;
    return 0;
}

DirectoryPlace PosixPlatform::currentPlace() const {
    DirectoryPlace place;
    if (state_->currentDrive < state_->drives.size()) {
        const Drive& drive = state_->drives[state_->currentDrive];
        place.drive = drive.letter - 'A' + 1;
        place.components = drive.current;
    }
    return place;
}

// Drive 3 with "A" and "B" gives `C:\A\B`, and without components `C:\`. Separators go between
// components only, so the root keeps its single one.
std::string PosixPlatform::placeText(const DirectoryPlace& place) const {
    std::string text;
    text += static_cast<char>('A' + place.drive - 1);
    text += ":\\";
    for (std::size_t i = 0; i < place.components.size(); ++i) {
        if (i > 0) {
            text += '\\';
        }
        text += place.components[i];
    }
    return text;
}

// Sets the current directory of the drive the name resolves to without selecting that drive:
// `D:\X` given while C is current changes D alone.
int PosixPlatform::changeDirectory(const std::string& name) {
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    if (!resolved.ok || !resolved.found || resolved.driveOnly) {
        return -1;
    }
    std::vector<std::string> components = resolved.directory;
    if (!resolved.last.empty()) {
        // `found` is also true for a file, so the last part must be shown to be a directory before
        // it is stored.
        if (!isDirectory(hostPath(*state_, resolved))) {
            return -1;
        }
        components.push_back(resolved.last);
    }
    state_->drives[resolved.drive].current = std::move(components);
    return 0;
}

int PosixPlatform::restorePlace(const DirectoryPlace& place) {
    const std::size_t index = driveIndex(*state_, place.drive);
    if (index >= state_->drives.size()) {
        return -1;
    }
    // The drive is selected before its directory is checked. If the directory is gone the result
    // is -1, with the drive selected and its own current directory unchanged.
    state_->currentDrive = index;
    if (!isDirectory(hostPath(*state_, index, place.components))) {
        return -1;
    }
    state_->drives[index].current = place.components;
    return 0;
}

// True for directories as well as files, and for a link even if it leads nowhere.
bool PosixPlatform::exists(const std::string& name, const DirectoryPlace* base) {
    const ResolvedName resolved = resolveName(*state_, name, base);
    return resolved.ok && resolved.found;
}

bool PosixPlatform::findFirst(const std::string& pattern, unsigned /*attributes*/,
                              SearchState& state) {
    // Both search attributes the programs use find the same files: regular, not hidden.
    state = SearchState{};
    // Wildcards work in the last part only; the directories before it are looked up as ordinary
    // names.
    const ResolvedName resolved = resolveName(*state_, pattern, nullptr, false);
    if (!resolved.ok || resolved.last.empty()) {
        return false;
    }
    state.directory.drive = state_->drives[resolved.drive].letter - 'A' + 1;
    state.directory.components = resolved.directory;
    const std::string directoryPath = hostPath(*state_, resolved.drive, resolved.directory);
    const auto names = readDirectory(directoryPath);
    if (!names) {
        return false;
    }
    // All matches are collected now, so files that appear or vanish later do not change what
    // `findNext` steps through.
    for (const std::string& name : *names) {
        if (matchesPattern(resolved.last, name) && isSearchable(directoryPath, name)) {
            state.matches.push_back(name);
        }
    }
    std::sort(state.matches.begin(), state.matches.end(), searchOrder);
    // The first match is handed out like the later ones, so a search without matches gives false
    // and an empty name.
    return findNext(state);
}

bool PosixPlatform::findNext(SearchState& state) {
    // `next` does not move past the end, so further calls keep giving false with the name cleared.
    if (state.next >= state.matches.size()) {
        state.name.clear();
        return false;
    }
    state.name = state.matches[state.next++];
    return true;
}

}  // namespace platform
