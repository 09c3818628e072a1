/*
 * Keeps a whole file system in memory as a table of nodes, each a directory with named entries or
 * a file with its bytes, and answers the storage calls from it. Nodes refer to one another by
 * index in `nodes_`, with the root at 0, and paths are resolved from a start node by `walk`.
 * Directory handles index `directories_` and file handles index `files_`, where an open file holds
 * its node, its position and whether it stands for a node or a standard stream. The streams are
 * plain buffers: input is consumed through one shared cursor, output and console text are
 * collected. Changes to bytes and names are stamped from the counter `clock_`, so statuses can be
 * compared without a real clock.
 */
#include "storage/storage_memory.h"

#include <algorithm>
#include <cerrno>

namespace storage {

namespace {

/// The components of `path` split at "/", without empty ones and ".".
std::vector<std::string> components(const std::string& path) {
    // ".." is kept as a component for the caller to handle: "a//./b/../c" gives "a", "b", "..",
    // "c". An empty path, "/" and "." all give no components.
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The comparison includes the end of the string so that the last component is taken; `start`
    // then becomes size + 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start && path.compare(start, end - start, ".") != 0) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

/// The directory part and the last component of `path`.
std::pair<std::string, std::string> splitLast(const std::string& path) {
    // The directory part keeps its slash, so "/x" gives "/" and "x" and `walk` still sees an
    // absolute path. A name without a slash gives an empty directory part, which `walk` resolves
    // to its start node.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {std::string(), path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

// The root must be node 0 before any other call: `walk` starts there for absolute paths, and
// `makeDirectory` always does.
MemoryStorage::MemoryStorage() {
    nodes_.emplace_back();
    nodes_.front().directory = true;
}

// Gives the node that `path` names, taken from `start` unless it begins with "/". The result may
// be a file, so callers that need a directory check for it. A path without components gives the
// start node itself.
std::optional<std::size_t> MemoryStorage::walk(std::size_t start, const std::string& path) const {
    std::size_t node = !path.empty() && path.front() == '/' ? 0 : start;
    for (const std::string& part : components(path)) {
        const Node& current = nodes_[node];
        // A file may only be the last component; looking up anything below it, even "..", fails.
        if (!current.directory) {
            return std::nullopt;
        }
        if (part == "..") {
            node = current.parent;
            continue;
        }
        const auto found = current.entries.find(part);
        if (found == current.entries.end()) {
            return std::nullopt;
        }
        node = found->second;
    }
    return node;
}

// A closed handle's slot holds nothing, so it gives the same empty result as a number that was
// never handed out. The sign is tested before the cast, which would turn -1 into a huge index.
std::optional<std::size_t> MemoryStorage::directoryNode(DirectoryHandle directory) const {
    if (directory < 0 || static_cast<std::size_t>(directory) >= directories_.size()) {
        return std::nullopt;
    }
    return directories_[static_cast<std::size_t>(directory)];
}

// Turns a handle into its slot, 5 into index 0 and 7 into index 2, or null when the slot is not
// open. Every call on a file handle goes through here first.
MemoryStorage::OpenFile* MemoryStorage::findFile(Handle handle) {
    if (handle < kFirstHandle) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(handle - kFirstHandle);
    if (index >= files_.size() || !files_[index].open) {
        return nullptr;
    }
    return &files_[index];
}

// Appends a node and enters it in `parent`. An existing entry of that name would be overwritten,
// so callers look the name up first. The index serves as the node's identity in entries, handles
// and inode numbers, so nodes must not be moved or taken out of `nodes_`.
std::size_t MemoryStorage::addNode(std::size_t parent, const std::string& name, bool directory) {
    Node node;
    node.directory = directory;
    node.parent = parent;
    // A counter rather than a time: two changes never share a stamp by happening close together.
    node.changed = ++clock_;
    nodes_.push_back(std::move(node));
    const std::size_t index = nodes_.size() - 1;
    nodes_[parent].entries[name] = index;
    return index;
}

EntryStatus MemoryStorage::statusOf(std::size_t node) const {
    EntryStatus status;
    status.kind = nodes_[node].directory ? EntryKind::Directory : EntryKind::Regular;
    status.device = 1;
    // Counting from 1 keeps 0, the default of `EntryStatus`, from naming a node; the root has
    // inode 1.
    status.inode = node + 1;
    status.size = static_cast<std::int64_t>(nodes_[node].bytes.size());
    status.changed = nodes_[node].changed;
    status.permissions = nodes_[node].permissions;
    status.owner = nodes_[node].owner;
    status.group = nodes_[node].group;
    return status;
}

// Takes the first closed slot before growing the table, so handle numbers are reused: after
// closing 5, the next open gives 5 again, and a stale copy of the old number then reaches the new
// file.
Handle MemoryStorage::addFile(const OpenFile& file) {
    auto free =
        std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.open; });
    if (free == files_.end()) {
        files_.emplace_back();
        free = files_.end() - 1;
    }
    *free = file;
    return kFirstHandle + static_cast<Handle>(free - files_.begin());
}

// Creates the missing directories along `path`, taken from the root; those that exist are kept and
// count as success. A file on the way can only be met before the first directory is made, since a
// new one is empty, so a failure leaves nothing behind.
bool MemoryStorage::makeDirectory(const std::string& path) {
    std::size_t node = 0;
    for (const std::string& part : components(path)) {
        const auto found = nodes_[node].entries.find(part);
        if (found == nodes_[node].entries.end()) {
            node = addNode(node, part, true);
        } else if (nodes_[found->second].directory) {
            node = found->second;
        } else {
            return false;
        }
    }
    return true;
}

// Puts a file in place without a handle, replacing the bytes of an existing one. The parent
// directory must exist already. Because the node is kept, handles open on the file see the new
// bytes at their old positions.
bool MemoryStorage::writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const auto [directory, name] = splitLast(path);
    const auto parent = walk(0, directory);
    if (!parent || !nodes_[*parent].directory || components(name).size() != 1) {
        return false;
    }
    const auto found = nodes_[*parent].entries.find(name);
    std::size_t node = 0;
    if (found == nodes_[*parent].entries.end()) {
        node = addNode(*parent, name, false);
    } else if (nodes_[found->second].directory) {
        return false;
    } else {
        node = found->second;
    }
    nodes_[node].bytes = bytes;
    nodes_[node].changed = ++clock_;
    return true;
}

std::optional<std::vector<std::uint8_t>> MemoryStorage::readFile(const std::string& path) const {
    const auto node = walk(0, path);
    if (!node || nodes_[*node].directory) {
        return std::nullopt;
    }
    return nodes_[*node].bytes;
}

// Collects every file below `path` with names relative to it: for "/top" the file "/top/a/b" is
// found as "a/b". Empty directories leave no trace, and a path that is no directory gives an empty
// map.
std::map<std::string, std::vector<std::uint8_t>> MemoryStorage::files(
    const std::string& path) const {
    std::map<std::string, std::vector<std::uint8_t>> found;
    const auto top = walk(0, path);
    if (!top || !nodes_[*top].directory) {
        return found;
    }
    std::vector<std::pair<std::size_t, std::string>> pending{{*top, std::string()}};
    while (!pending.empty()) {
        // The pair is copied because `pop_back` destroys the element and the loop below adds to
        // `pending`.
        const auto [node, prefix] = pending.back();
        pending.pop_back();
        for (const auto& [name, child] : nodes_[node].entries) {
            if (nodes_[child].directory) {
                pending.emplace_back(child, prefix + name + "/");
            } else {
                found[prefix + name] = nodes_[child].bytes;
            }
        }
    }
    return found;
}

DirectoryHandle MemoryStorage::openDirectory(DirectoryHandle at, const std::string& name) {
    // The storage has no working directory of its own: a host path is taken from the root.
    std::size_t start = 0;
    if (at != kNoDirectory) {
        const auto node = directoryNode(at);
        if (!node) {
            return kNoDirectory;
        }
        start = *node;
    }
    // `walk` would resolve an empty name to the start directory itself, so it is refused here.
    if (name.empty()) {
        return kNoDirectory;
    }
    const auto node = walk(start, name);
    if (!node || !nodes_[*node].directory) {
        return kNoDirectory;
    }
    // An emptied slot is used again before the table grows. Opening one directory twice gives two
    // independent handles.
    const auto free = std::find(directories_.begin(), directories_.end(), std::nullopt);
    if (free != directories_.end()) {
        *free = *node;
        return static_cast<DirectoryHandle>(free - directories_.begin());
    }
    directories_.push_back(*node);
    return static_cast<DirectoryHandle>(directories_.size() - 1);
}

void MemoryStorage::closeDirectory(DirectoryHandle directory) {
    if (directoryNode(directory)) {
        // The slot is emptied, not erased, so the numbers of the other open directories stay
        // valid.
        directories_[static_cast<std::size_t>(directory)].reset();
    }
}

// A handle that is not open gives nothing, while an empty directory gives an empty list.
std::optional<std::vector<std::string>> MemoryStorage::listDirectory(DirectoryHandle directory) {
    const auto node = directoryNode(directory);
    if (!node) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& entry : nodes_[*node].entries) {
        names.push_back(entry.first);
    }
    return names;
}

// The `follow` choice has no effect because a node is either a directory or a regular file, never
// a link.
EntryStatus MemoryStorage::status(DirectoryHandle directory, const std::string& name,
                                  FollowLinks /*follow*/) {
    EntryStatus status;
    const auto parent = directoryNode(directory);
    if (!parent) {
        status.kind = EntryKind::Unreachable;
        return status;
    }
    if (name.empty()) {
        return status;
    }
    const auto [path, last] = splitLast(name);
    const auto holder = walk(*parent, path);
    if (!holder || !nodes_[*holder].directory) {
        // With a file "f", "f/x" is unreachable because the directory part leads to a file;
        // "none/x" is missing because that part leads nowhere.
        status.kind = holder ? EntryKind::Unreachable : EntryKind::Missing;
        return status;
    }
    // The last part may be empty, "." or "..", so "d/" and "d/." give the status of "d" and "d/.."
    // that of its parent.
    const auto node = walk(*holder, last);
    return node ? statusOf(*node) : status;
}

// Takes a plain name, not a path, and refuses directories. The node stays in `nodes_`, so its
// inode number is not given to a later file.
int MemoryStorage::remove(DirectoryHandle directory, const std::string& name) {
    const auto parent = directoryNode(directory);
    if (!parent || name.empty() || name.find('/') != std::string::npos) {
        return -1;
    }
    auto& entries = nodes_[*parent].entries;
    const auto found = entries.find(name);
    if (found == entries.end() || nodes_[found->second].directory) {
        return -1;
    }
    // An open handle keeps the node and its bytes; only the name goes.
    entries.erase(found);
    nodes_[*parent].changed = ++clock_;
    return 0;
}

int MemoryStorage::createDirectory(DirectoryHandle directory, const std::string& name) {
    // Set ahead of the checks so that each early return below has its reason. It stays set after a
    // success too, so the error number means something only after a failure.
    error_ = ENOENT;
    const auto parent = directoryNode(directory);
    if (!parent || name.empty()) {
        return -1;
    }
    const auto [path, last] = splitLast(name);
    const auto holder = walk(*parent, path);
    // `components` drops an empty name and ".", which gives a size of 0, but keeps "..", which
    // therefore needs its own test. The parent must exist; only the last directory is made.
    if (!holder || !nodes_[*holder].directory || components(last).size() != 1 || last == "..") {
        return -1;
    }
    if (nodes_[*holder].entries.contains(last)) {
        error_ = EEXIST;
        return -1;
    }
    addNode(*holder, last, true);
    nodes_[*holder].changed = ++clock_;
    return 0;
}

Handle MemoryStorage::openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) {
    error_ = ENOENT;  // the reason of every failure below but a directory
    const auto parent = directoryNode(directory);
    if (!parent || name.empty()) {
        return kNoHandle;
    }
    const auto [path, last] = splitLast(name);
    const auto holder = walk(*parent, path);
    if (!holder || !nodes_[*holder].directory || components(last).size() != 1 || last == "..") {
        return kNoHandle;
    }
    const auto found = nodes_[*holder].entries.find(last);
    std::size_t node = 0;
    if (found != nodes_[*holder].entries.end()) {
        node = found->second;
        if (nodes_[node].directory) {
            error_ = EISDIR;
            return kNoHandle;
        }
        if (mode == OpenMode::Create) {
            // The node itself is cut, so other handles on this file see it empty too; one
            // positioned at 10 reads 0 bytes until the file grows past that.
            nodes_[node].bytes.clear();
            nodes_[node].changed = ++clock_;
        }
    } else if (mode == OpenMode::Create) {
        node = addNode(*holder, last, false);
    } else {
        return kNoHandle;
    }
    const bool writable = mode == OpenMode::Create || mode == OpenMode::WriteExisting;
    // Each open has its own position, starting at 0, while the bytes are shared through the node.
    return addFile(OpenFile{true, node, 0, writable, Target::Node});
}

// Moves only the entry; the node keeps its index, so open handles and the inode number stay with
// it. Both names must be plain names within their directories.
int MemoryStorage::rename(DirectoryHandle fromDirectory, const std::string& from,
                          DirectoryHandle toDirectory, const std::string& to, Replace replace) {
    const auto fromParent = directoryNode(fromDirectory);
    const auto toParent = directoryNode(toDirectory);
    if (!fromParent || !toParent || from.find('/') != std::string::npos ||
        to.find('/') != std::string::npos || to.empty() || to == "." || to == "..") {
        return fail(EINVAL);
    }
    auto& source = nodes_[*fromParent].entries;
    const auto found = source.find(from);
    if (found == source.end()) {
        return fail(ENOENT);
    }
    auto& target = nodes_[*toParent].entries;
    const auto existing = target.find(to);
    if (existing != target.end()) {
        // This holds even when both names are the same entry: with `Replace::No` a rename onto
        // itself fails.
        if (replace == Replace::No) {
            return fail(EEXIST);
        }
        if (nodes_[existing->second].directory != nodes_[found->second].directory) {
            return fail(nodes_[existing->second].directory ? EISDIR : ENOTDIR);
        }
    }
    // The index is read before the erase, which makes `found` invalid. Source and target may be
    // the same directory, so the new name is entered only afterwards. An entry it replaces loses
    // its name, but its node remains for handles still open on it.
    const std::size_t node = found->second;
    source.erase(found);
    target[to] = node;
    // Without this, ".." from a moved directory would still lead to its old parent.
    nodes_[node].parent = *toParent;
    nodes_[*fromParent].changed = nodes_[*toParent].changed = ++clock_;
    return 0;
}

bool MemoryStorage::mayWrite(DirectoryHandle directory, const std::string& name) {
    const EntryStatus entry = status(directory, name, FollowLinks::Yes);
    // There is no user to compare with the owner, so any one write bit is enough: 0200 passes,
    // 0444 does not.
    return entry.kind == EntryKind::Regular && (entry.permissions & 0222) != 0;
}

std::optional<TemporaryFile> MemoryStorage::createTemporary(DirectoryHandle directory,
                                                            const std::string& lead,
                                                            const std::string& mark) {
    constexpr std::size_t kNameLimit = 255;
    constexpr std::size_t kRandom = 6;
    // Tested first because the sizes are unsigned and a long mark would wrap around. A lead of 300
    // characters with a mark of 5 is cut to 244, and 244 + 5 + 6 makes 255.
    const std::size_t room =
        kNameLimit > mark.size() + kRandom ? kNameLimit - mark.size() - kRandom : 0;
    const std::string stem = lead.substr(0, std::min(lead.size(), room)) + mark;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A counter takes the place of random characters, which makes the names repeatable. It is
        // brought to six digits: 42 gives "000042", and 1234567 gives "234567".
        std::string digits = std::to_string(++temporaries_);
        digits.insert(0, kRandom - std::min(kRandom, digits.size()), '0');
        const std::string name = stem + digits.substr(digits.size() - kRandom);
        // Opening with `Create` would cut an existing file, so a name in use must be passed over
        // first.
        if (status(directory, name, FollowLinks::No).kind != EntryKind::Missing) {
            continue;
        }
        const Handle handle = openFile(directory, name, OpenMode::Create);
        if (handle == kNoHandle) {
            fail(ENOENT);
            return std::nullopt;
        }
        return TemporaryFile{handle, name};
    }
    fail(EEXIST);
    return std::nullopt;
}

// Each call gives a new handle, but all input handles and `readKeyByte` consume the same input.
// The console is reached through `writeStream` alone.
Handle MemoryStorage::openStream(Stream stream) {
    if (stream == Stream::Console) {
        fail(EBADF);
        return kNoHandle;
    }
    const bool output = stream == Stream::Output;
    // Node 0 only fills the field; the other methods look at `target` before they use the node of
    // a stream.
    return addFile(OpenFile{true, 0, 0, output, output ? Target::Output : Target::Input});
}

int MemoryStorage::setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) {
    OpenFile* file = findFile(handle);
    if (file == nullptr || file->target != Target::Node) {
        return fail(EBADF);
    }
    nodes_[file->node].owner = owner;
    nodes_[file->node].group = group;
    return 0;
}

int MemoryStorage::setPermissions(Handle handle, std::uint32_t permissions) {
    OpenFile* file = findFile(handle);
    if (file == nullptr || file->target != Target::Node) {
        return fail(EBADF);
    }
    // Only the permission bits are kept, so 0100644 is stored as 0644. The change stamp stays as
    // it is, since no bytes were written or cut.
    nodes_[file->node].permissions = permissions & 07777;
    return 0;
}

long MemoryStorage::read(Handle handle, std::span<std::uint8_t> buffer) {
    OpenFile* file = findFile(handle);
    if (file == nullptr || file->target == Target::Output) {
        return fail(EBADF);
    }
    if (file->target == Target::Input) {
        // The subtraction relies on `inputNext_` never passing the end of the input, so every step
        // forward must be capped, as here and in `seek`.
        const std::size_t count = std::min(buffer.size(), input_.size() - inputNext_);
        std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(inputNext_), count,
                    buffer.begin());
        inputNext_ += count;
        file->position += static_cast<std::int64_t>(count);
        return static_cast<long>(count);
    }
    const std::vector<std::uint8_t>& bytes = nodes_[file->node].bytes;
    const auto position = static_cast<std::size_t>(file->position);
    // A seek may have left the position past the end; without this test the subtraction below
    // would wrap. With 10 bytes, position 8 and a buffer of 4, the read gives 2 and the next one
    // gives 0.
    if (position >= bytes.size()) {
        return 0;
    }
    const std::size_t count = std::min(buffer.size(), bytes.size() - position);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    file->position += static_cast<std::int64_t>(count);
    return static_cast<long>(count);
}

long MemoryStorage::write(Handle handle, std::span<const std::uint8_t> bytes) {
    OpenFile* file = findFile(handle);
    if (file == nullptr || !file->writable) {
        return fail(EBADF);
    }
    // Leaves before the resize, so an empty write after a seek past the end neither grows the file
    // nor changes its stamp.
    if (bytes.empty()) {
        return 0;
    }
    if (file->target == Target::Output) {
        // Dropped output still counts as written, so the caller sees the same result and position
        // either way.
        if (!dropStreams_) {
            output_.append(bytes.begin(), bytes.end());
        }
        file->position += static_cast<std::int64_t>(bytes.size());
        return static_cast<long>(bytes.size());
    }
    std::vector<std::uint8_t>& stored = nodes_[file->node].bytes;
    const auto position = static_cast<std::size_t>(file->position);
    // Grows only when the write passes the end: 3 bytes stored and 2 written at position 5 give a
    // size of 7, while a write in the middle leaves the bytes after it alone.
    if (stored.size() < position + bytes.size()) {
        stored.resize(position + bytes.size());  // a gap left by a seek holds zeros
    }
    std::copy(bytes.begin(), bytes.end(), stored.begin() + static_cast<std::ptrdiff_t>(position));
    file->position += static_cast<std::int64_t>(bytes.size());
    nodes_[file->node].changed = ++clock_;
    return static_cast<long>(bytes.size());
}

// Moves within a file without checking its size; a position past the end is allowed and only a
// later write fills the gap. Negative offsets are refused for both origins, so a relative seek
// goes forward only.
int MemoryStorage::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
    OpenFile* file = findFile(handle);
    if (file == nullptr || offset < 0) {
        return fail(EINVAL);
    }
    if (file->target == Target::Input && origin == SeekOrigin::Current) {
        // Skipping input uses the bytes up as a read would. Asking for 10 with 3 left moves by 3
        // and still succeeds.
        const std::size_t count =
            std::min(static_cast<std::size_t>(offset), input_.size() - inputNext_);
        inputNext_ += count;
        file->position += static_cast<std::int64_t>(count);
        return 0;
    }
    if (file->target != Target::Node) {
        return fail(ESPIPE);  // the streams are pipes: they cannot be positioned
    }
    file->position = origin == SeekOrigin::Start ? offset : file->position + offset;
    return 0;
}

std::int64_t MemoryStorage::tell(Handle handle) {
    const OpenFile* file = findFile(handle);
    return file == nullptr ? -1 : file->position;
}

EntryStatus MemoryStorage::status(Handle handle) {
    const OpenFile* file = findFile(handle);
    if (file == nullptr) {
        return EntryStatus{};
    }
    if (file->target != Target::Node) {
        // A stream reports itself as a FIFO and not as a terminal, in line with `seek`, which
        // refuses to position it, and `growPipe`, which accepts it.
        EntryStatus stream;
        stream.kind = EntryKind::Other;
        stream.special = SpecialKind::Fifo;
        return stream;
    }
    return statusOf(file->node);
}

// No pipe lies behind a stream here, so the full size is reported without anything being changed.
long MemoryStorage::growPipe(Handle handle) {
    const OpenFile* file = findFile(handle);
    if (file == nullptr || file->target == Target::Node) {
        return fail(EBADF);
    }
    return kPipeBufferBytes;
}

int MemoryStorage::reserve(Handle handle, std::uint64_t /*bytes*/) {
    // Nothing is set aside, because a file's bytes grow as they are written; only the handle is
    // checked.
    return findFile(handle) == nullptr ? fail(EBADF) : 0;
}

CloseResult MemoryStorage::close(Handle handle) {
    OpenFile* file = findFile(handle);
    CloseResult result;
    if (file == nullptr) {
        result.status = -1;
        return result;
    }
    // The status has to be taken before the slot is reset, because afterwards the handle is no
    // longer found. Resetting the slot rather than erasing it keeps the other handles' numbers.
    result.file = status(handle);
    *file = OpenFile{};
    return result;
}

// Handle numbering starts afresh afterwards. Nodes, collected output and the input cursor are
// kept, so the result of a run can still be examined.
void MemoryStorage::closeAll() {
    files_.clear();
    directories_.clear();
}

// Text for any stream other than Output goes to the console buffer. The result is true even when
// the text is dropped.
bool MemoryStorage::writeStream(Stream stream, std::string_view text) {
    if (!dropStreams_) {
        (stream == Stream::Output ? output_ : console_).append(text);
    }
    return true;
}

int MemoryStorage::readKeyByte() {
    if (inputNext_ >= input_.size()) {
        return -1;
    }
    // The cast keeps byte 0xFF as 255, distinct from the -1 that marks the end.
    return static_cast<unsigned char>(input_[inputNext_++]);
}

}  // namespace storage
