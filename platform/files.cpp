// File requests: names resolved by the drive rules and handed to the storage, one storage call
// for each request of the program (a name that cannot be resolved is opened in no directory,
// which fails), and the record of the files this run created, the only ones it may delete.

#include <algorithm>
#include <new>

#include "platform/platform_state.h"

namespace platform {

namespace {

// Device and inode must both match. While the file is open that is enough, since its size and
// change time still move with each write. Once closed, both must also equal what `close` recorded,
// so a later file that was given the same inode, or this one altered since, does not count as
// ours.
bool sameIdentity(const EntryStatus& status, const FileIdentity& identity) {
    if (status.device != identity.device || status.inode != identity.inode) {
        return false;
    }
    return !identity.closed || (status.size == identity.size && status.changed == identity.changed);
}

}  // namespace

Handle StoragePlatform::openRead(const std::string& name, const DirectoryPlace* base) {
    const ResolvedName resolved = resolveName(*state_, name, base);
    // A name that ends as a directory leaves `last` empty and is refused here in the same way as
    // one that does not exist.
    const bool openable = resolved.ok && resolved.found && !resolved.last.empty();
    return state_->storage.openFile(openable ? resolved.open.handle() : kNoDirectory, resolved.last,
                                    OpenMode::Read);
}

Handle StoragePlatform::create(const std::string& name) {
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    // `found` is not asked for, since a new name has none. Where an entry differs only in case,
    // `last` holds its stored spelling, so creating "readme" opens an existing "README" instead of
    // adding a second file beside it.
    const bool creatable = resolved.ok && !resolved.last.empty();
    const Handle handle = state_->storage.openFile(
        creatable ? resolved.open.handle() : kNoDirectory, resolved.last, OpenMode::Create);
    if (handle == kNoHandle) {
        return handle;
    }
    const EntryStatus status = state_->storage.status(handle);
    // Only a regular file is recorded; `remove` therefore refuses anything else that was opened by
    // this call.
    if (status.kind == EntryKind::Regular) {
        FileIdentity identity;
        identity.device = status.device;
        identity.inode = status.inode;
        // The size before the `push_back` is the index of the new record: with two records present
        // the handle maps to 2. An index stays good when the list grows, where a pointer might
        // not.
        state_->createdHandles[handle] = state_->created.size();
        state_->created.push_back(identity);
    }
    return handle;
}

long StoragePlatform::read(Handle handle, std::span<std::uint8_t> buffer) {
    return state_->storage.read(handle, buffer);
}

long StoragePlatform::write(Handle handle, std::span<const std::uint8_t> bytes) {
    return state_->storage.write(handle, bytes);
}

// The count is unsigned and taken from the current position, so this moves forward only; `seek`
// counts from the start.
int StoragePlatform::skip(Handle handle, std::uint32_t count) {
    return state_->storage.seek(handle, count, SeekOrigin::Current);
}

std::int64_t StoragePlatform::tell(Handle handle) {
    return state_->storage.tell(handle);
}

int StoragePlatform::seek(Handle handle, std::int64_t position) {
    return state_->storage.seek(handle, position, SeekOrigin::Start);
}

int StoragePlatform::close(Handle handle) {
    const CloseResult result = state_->storage.close(handle);
    const auto created = state_->createdHandles.find(handle);
    if (created != state_->createdHandles.end()) {
        // The final status comes with the result, because the handle can no longer be asked.
        // Without one the record stays unclosed and is matched by device and inode alone.
        if (result.file.kind != EntryKind::Missing) {
            FileIdentity& identity = state_->created[created->second];
            identity.closed = true;
            identity.size = result.file.size;
            identity.changed = result.file.changed;
        }
        // Dropped even when the close reports a failure: a later open may be given the same handle
        // value and must not update this record.
        state_->createdHandles.erase(created);
    }
    return result.status;
}

int StoragePlatform::remove(const std::string& name) {
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    if (!resolved.ok || !resolved.found || resolved.last.empty()) {
        return -1;
    }
    Storage& storage = state_->storage;
    const EntryStatus status =
        storage.status(resolved.open.handle(), resolved.last, FollowLinks::Yes);
    if (status.kind != EntryKind::Regular) {
        return -1;
    }
    // One match is enough. A file created twice has two records with the same inode, and the older
    // may hold a size that no longer fits.
    const bool ours =
        std::any_of(state_->created.begin(), state_->created.end(),
                    [&](const FileIdentity& identity) { return sameIdentity(status, identity); });
    if (!ours) {
        return -1;
    }
    return storage.remove(resolved.open.handle(), resolved.last);
}

// Compares device and inode, not names, so two spellings of a name, or a link and its file, count
// as the same file.
bool StoragePlatform::isSameFile(Handle handle, const std::string& name) {
    Storage& storage = state_->storage;
    const EntryStatus open = storage.status(handle);
    if (open.kind == EntryKind::Missing) {
        return false;
    }
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    // A name that ends as a directory is never the file of a handle: no handle opens one.
    if (!resolved.ok || !resolved.found || resolved.last.empty()) {
        return false;
    }
    const EntryStatus named =
        storage.status(resolved.open.handle(), resolved.last, FollowLinks::Yes);
    return named.kind != EntryKind::Missing && named.kind != EntryKind::Unreachable &&
           open.device == named.device && open.inode == named.inode;
}

std::uint64_t StoragePlatform::largestFileSize() const {
    return state_->config.largestFileSize;
}

std::uint32_t StoragePlatform::largestFreeParagraphs() {
    return state_->config.largestFreeParagraphs;
}

// A failure chosen by the configured faults returns before `block` is touched; one for lack of
// memory leaves it empty. On success it holds exactly `bytes` zeros, whatever it held before.
bool StoragePlatform::allocate(std::vector<std::uint8_t>& block, std::size_t bytes) {
    if (countRequest(state_->config.faults, state_->allocations, Operation::Allocate).fail) {
        return false;
    }
    try {
        block.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        // The block the program asked for is not to be had: a failed allocation, as on the
        // system the programs were written for.
        block.clear();
        return false;
    }
    return true;
}

std::int64_t StoragePlatform::openFileSize(Handle handle) {
    const EntryStatus open = state_->storage.status(handle);
    // -1 tells a handle without a regular file from an empty file, whose size is 0.
    return open.kind == EntryKind::Regular ? open.size : -1;
}

}  // namespace platform
