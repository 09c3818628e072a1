// Drives, names and the directory search. The host tells names apart by case, the programs do
// not: every component is looked up exactly first and otherwise without regard to case. The
// platform keeps a current directory per drive itself and never changes the process's working
// directory; every directory on a name's way is opened within the one before it.

#include <algorithm>
#include <optional>
#include <span>

#include "base/ascii.h"
#include "platform/platform_state.h"

namespace platform {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

using base::hasDrivePrefix;
using base::upperAscii;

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

/// The stored name of the entry `name` in `directory`: the exact name when it exists, else the
/// first in byte order of those equal to it without regard to case.
std::optional<std::string> lookUpEntry(storage::Storage& storage,
                                       storage::DirectoryHandle directory,
                                       const std::string& name) {
    const storage::EntryKind kind = storage.status(directory, name, storage::FollowLinks::No).kind;
    if (kind == storage::EntryKind::Unreachable) {
        return std::nullopt;
    }
    if (kind != storage::EntryKind::Missing) {
        return name;
    }
    const auto names = storage.listDirectory(directory);
    if (!names) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    for (const std::string& candidate : *names) {
        if (base::equalsIgnoringCase(candidate, name) && (!best || candidate < *best)) {
            best = candidate;
        }
    }
    return best;
}

bool isDirectory(storage::Storage& storage, storage::DirectoryHandle directory,
                 const std::string& name) {
    return storage.status(directory, name, storage::FollowLinks::Yes).kind ==
           storage::EntryKind::Directory;
}

/// "*" matches any run of bytes, "?" exactly one; letters compared without regard to case.
bool matchesPattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || base::upperAscii(pattern[p]) ==
                                                                   base::upperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

/// The search order: a-z taken as A-Z, byte by byte; equal names so taken by their bytes.
bool searchOrder(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(base::upperAscii(a[i]));
        const auto y = static_cast<unsigned char>(base::upperAscii(b[i]));
        if (x != y) {
            return x < y;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

/// Found by a search: a regular file (a link to one counts) that is not hidden, whose name
/// can be read back neither as a path nor as a drive.
bool isSearchable(storage::Storage& storage, storage::DirectoryHandle directory,
                  const std::string& name) {
    if (name.empty() || name[0] == '.' || name.find_first_of("\\:") != std::string::npos) {
        return false;
    }
    return storage.status(directory, name, storage::FollowLinks::Yes).kind ==
           storage::EntryKind::Regular;
}

}  // namespace

std::size_t driveIndex(const PlatformState& state, int number) {
    for (std::size_t i = 0; i < state.drives.size(); ++i) {
        if (state.drives[i].letter - 'A' + 1 == number) {
            return i;
        }
    }
    return state.drives.size();
}

std::vector<std::string> splitHostPath(std::string_view path) {
    // A host path is the host's: a backslash is a byte of a name there and ".." is left to the
    // host, so that a directory named `x\y` or `..\victim` is that directory and no other.
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        start = end + 1;
    }
    return components;
}

OpenDirectory openPlace(PlatformState& state, std::size_t drive,
                        const std::vector<std::string>& components) {
    storage::Storage& storage = state.storage;
    OpenDirectory directory(
        storage, storage.openDirectory(storage::kNoDirectory, state.drives[drive].hostRoot));
    for (const std::string& component : components) {
        if (!directory.isOpen()) {
            break;
        }
        directory = OpenDirectory(storage, storage.openDirectory(directory.handle(), component));
    }
    return directory;
}

namespace {

// The drive of `name` and the directory it starts from; the rest of the name after any drive
// prefix is left in `path`. The drive index is past the drives when there is no such drive.
void startName(PlatformState& state, std::string_view name, const DirectoryPlace* base,
               std::string_view& path, ResolvedName& result) {
    path = name;
    if (base::hasDrivePrefix(name)) {
        result.drive = driveIndex(state, base::driveNumber(name[0]));
        path.remove_prefix(2);
        result.driveOnly = path.empty();
    } else if (base != nullptr) {
        result.drive = driveIndex(state, base->drive);
    } else {
        result.drive = state.currentDrive;
    }
    if (result.drive >= state.drives.size() || name.empty()) {
        return;
    }
    if (!path.empty() && isSeparator(path[0])) {
        result.directory.clear();
    } else if (base != nullptr && driveIndex(state, base->drive) == result.drive) {
        result.directory = base->components;
    } else {
        result.directory = state.drives[result.drive].current;
    }
}

// The directory reached so far, opened only when a name is to be looked up in it: after ".."
// it is opened again from the drive's root.
class Reach {
  public:
    Reach(PlatformState& state, ResolvedName& result) : state_(state), result_(result) {}
    storage::DirectoryHandle handle() {
        if (!opened_) {
            result_.open = openPlace(state_, result_.drive, result_.directory);
            opened_ = true;
        }
        return result_.open.handle();
    }
    void moved() { opened_ = false; }

  private:
    PlatformState& state_;
    ResolvedName& result_;
    bool opened_ = false;
};

// Walks the directories `parts` down from `result.directory`, each found without regard to
// case: false when one of them is missing.
bool walkDirectories(PlatformState& state, std::span<const std::string> parts, Reach& reach,
                     ResolvedName& result) {
    storage::Storage& storage = state.storage;
    for (const std::string& part : parts) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!result.directory.empty()) {
                result.directory.pop_back();
                reach.moved();
            }
            continue;
        }
        const storage::DirectoryHandle directory = reach.handle();
        const auto stored = lookUpEntry(storage, directory, part);
        if (!stored) {
            return false;
        }
        OpenDirectory next(storage, storage.openDirectory(directory, *stored));
        if (!next.isOpen()) {
            return false;
        }
        result.open = std::move(next);
        result.directory.push_back(*stored);
    }
    return true;
}

}  // namespace

ResolvedName resolveName(PlatformState& state, std::string_view name, const DirectoryPlace* base,
                         bool lookUpLast) {
    ResolvedName result;
    std::string_view path;
    startName(state, name, base, path, result);
    if (result.drive >= state.drives.size() || name.empty()) {
        return result;
    }
    const std::vector<std::string> parts = splitName(path);
    const bool endsAsDirectory =
        parts.empty() || isSeparator(path.back()) || parts.back() == "." || parts.back() == "..";
    const std::size_t walked = endsAsDirectory ? parts.size() : parts.size() - 1;
    Reach reach(state, result);
    if (!walkDirectories(state, std::span(parts).first(walked), reach, result)) {
        return result;
    }
    result.ok = true;
    const storage::DirectoryHandle directory = reach.handle();
    if (endsAsDirectory) {
        result.found = result.open.isOpen();
        return result;
    }
    if (!lookUpLast) {
        result.last = parts.back();
        return result;
    }
    const auto stored = lookUpEntry(state.storage, directory, parts.back());
    result.found = stored.has_value();
    result.last = stored.value_or(parts.back());
    return result;
}

int StoragePlatform::currentDrive() const {
    if (state_->currentDrive >= state_->drives.size()) {
        return 0;
    }
    return state_->drives[state_->currentDrive].letter - 'A' + 1;
}

int StoragePlatform::selectDrive(int drive) {
    const std::size_t index = driveIndex(*state_, drive);
    if (index >= state_->drives.size()) {
        return -1;
    }
    state_->currentDrive = index;
    return 0;
}

DirectoryPlace StoragePlatform::currentPlace() const {
    DirectoryPlace place;
    if (state_->currentDrive < state_->drives.size()) {
        const Drive& drive = state_->drives[state_->currentDrive];
        place.drive = drive.letter - 'A' + 1;
        place.components = drive.current;
    }
    return place;
}

std::string StoragePlatform::placeText(const DirectoryPlace& place) const {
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

int StoragePlatform::changeDirectory(const std::string& name) {
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    if (!resolved.ok || !resolved.found || resolved.driveOnly) {
        return -1;
    }
    std::vector<std::string> components = resolved.directory;
    if (!resolved.last.empty()) {
        if (!isDirectory(state_->storage, resolved.open.handle(), resolved.last)) {
            return -1;
        }
        components.push_back(resolved.last);
    }
    state_->drives[resolved.drive].current = std::move(components);
    return 0;
}

int StoragePlatform::restorePlace(const DirectoryPlace& place) {
    const std::size_t index = driveIndex(*state_, place.drive);
    if (index >= state_->drives.size()) {
        return -1;
    }
    state_->currentDrive = index;
    if (!openPlace(*state_, index, place.components).isOpen()) {
        return -1;
    }
    state_->drives[index].current = place.components;
    return 0;
}

bool StoragePlatform::exists(const std::string& name, const DirectoryPlace* base) {
    const ResolvedName resolved = resolveName(*state_, name, base);
    return resolved.ok && resolved.found;
}

bool StoragePlatform::findFirst(const std::string& pattern, unsigned /*attributes*/,
                                SearchState& state) {
    // Both search attributes the programs use find the same files: regular, not hidden.
    state = SearchState{};
    const ResolvedName resolved = resolveName(*state_, pattern, nullptr, false);
    if (!resolved.ok || resolved.last.empty()) {
        return false;
    }
    state.directory.drive = state_->drives[resolved.drive].letter - 'A' + 1;
    state.directory.components = resolved.directory;
    storage::Storage& storage = state_->storage;
    const storage::DirectoryHandle directory = resolved.open.handle();
    // A name without wildcards is tried as it is spelt first: it is found so in a directory
    // that may be searched but not listed.
    if (resolved.last.find_first_of("*?") == std::string::npos &&
        isSearchable(storage, directory, resolved.last)) {
        state.matches.push_back(resolved.last);
        return findNext(state);
    }
    const auto names = storage.listDirectory(directory);
    if (!names) {
        return false;
    }
    for (const std::string& name : *names) {
        if (matchesPattern(resolved.last, name) && isSearchable(storage, directory, name)) {
            state.matches.push_back(name);
        }
    }
    std::sort(state.matches.begin(), state.matches.end(), searchOrder);
    return findNext(state);
}

bool StoragePlatform::findNext(SearchState& state) {
    if (state.next >= state.matches.size()) {
        state.name.clear();
        return false;
    }
    state.name = state.matches[state.next++];
    return true;
}

}  // namespace platform
