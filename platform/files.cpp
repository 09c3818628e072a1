// File requests: names resolved by the drive rules and handed to the storage, one storage call
// for each request of the program (a name that cannot be resolved is opened in no directory,
// which fails), and the record of the files this run created, the only ones it may delete.

#include <algorithm>
#include <new>

#include "platform/platform_state.h"

namespace platform {

namespace {

// While a created file is still open, its size and change time keep moving, so device and inode
// alone decide. Once `close` has stored the final values, both must match too: a file recorded at
// 500 bytes and later grown to 600 is no longer taken for the one this run left.
bool sameIdentity(const storage::EntryStatus& status, const FileIdentity& identity) {
    if (status.device != identity.device || status.inode != identity.inode) {
        return false;
    }
    return !identity.closed || (status.size == identity.size && status.changed == identity.changed);
}

}  // namespace

storage::Handle StoragePlatform::openRead(const std::string& name, const DirectoryPlace* base) {
    const ResolvedName resolved = resolveName(*state_, name, base);
    // `last` is empty when the name ends as a directory, as "DIR\" or ".." does, so such a name is
    // refused here along with one that matched no entry.
    const bool openable = resolved.ok && resolved.found && !resolved.last.empty();
    return state_->storage.openFile(openable ? resolved.open.handle() : storage::kNoDirectory,
                                    resolved.last, storage::OpenMode::Read);
}

// `found` is not asked for, since the file may be new. When an entry differs only by case,
// `resolved.last` holds its stored spelling: creating "out.dat" beside an existing "OUT.DAT" cuts
// that file instead of adding a second one.
storage::Handle StoragePlatform::create(const std::string& name) {
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    const bool creatable = resolved.ok && !resolved.last.empty();
    const storage::Handle handle =
        state_->storage.openFile(creatable ? resolved.open.handle() : storage::kNoDirectory,
                                 resolved.last, storage::OpenMode::Create);
    if (handle == storage::kNoHandle) {
        return handle;
    }
    // The status comes from the handle, not the name, so the identity recorded is that of the file
    // actually opened. Anything but a regular file gets no record, and `remove` will therefore
    // refuse it.
    const storage::EntryStatus status = state_->storage.status(handle);
    if (status.kind == storage::EntryKind::Regular) {
        FileIdentity identity;
        identity.device = status.device;
        identity.inode = status.inode;
        // The index is taken before the push: with two records present, the handle maps to 2, the
        // slot the next line fills.
        state_->createdHandles[handle] = state_->created.size();
        state_->created.push_back(identity);
    }
    return handle;
}

long StoragePlatform::read(storage::Handle handle, std::span<std::uint8_t> buffer) {
    return state_->storage.read(handle, buffer);
}

long StoragePlatform::write(storage::Handle handle, std::span<const std::uint8_t> bytes) {
    return state_->storage.write(handle, bytes);
}

int StoragePlatform::skip(storage::Handle handle, std::uint32_t count) {
    return state_->storage.seek(handle, count, storage::SeekOrigin::Current);
}

std::int64_t StoragePlatform::tell(storage::Handle handle) {
    return state_->storage.tell(handle);
}

int StoragePlatform::seek(storage::Handle handle, std::int64_t position) {
    return state_->storage.seek(handle, position, storage::SeekOrigin::Start);
}

int StoragePlatform::close(storage::Handle handle) {
    const storage::CloseResult result = state_->storage.close(handle);
    const auto created = state_->createdHandles.find(handle);
    if (created != state_->createdHandles.end()) {
        // Without a status from the close, the record stays unclosed and `remove` goes on
        // comparing device and inode only.
        if (result.file.kind != storage::EntryKind::Missing) {
            FileIdentity& identity = state_->created[created->second];
            identity.closed = true;
            identity.size = result.file.size;
            identity.changed = result.file.changed;
        }
        // The record in `created` outlives the handle, but the mapping must not: if the handle
        // value were given out again by `openRead`, closing that file would overwrite this record.
        state_->createdHandles.erase(created);
    }
    return result.status;
}

int StoragePlatform::remove(const std::string& name) {
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    if (!resolved.ok || !resolved.found || resolved.last.empty()) {
        return -1;
    }
    storage::Storage& storage = state_->storage;
    const storage::EntryStatus status =
        storage.status(resolved.open.handle(), resolved.last, storage::FollowLinks::Yes);
    if (status.kind != storage::EntryKind::Regular) {
        return -1;
    }
    // Creating one file twice leaves two records, the older perhaps with an outdated size, so a
    // match with any of them is enough.
    const bool ours =
        std::any_of(state_->created.begin(), state_->created.end(),
                    [&](const FileIdentity& identity) { return sameIdentity(status, identity); });
    if (!ours) {
        return -1;
    }
    return storage.remove(resolved.open.handle(), resolved.last);
}

// Comparing device and inode lets different spellings, and links, be recognised as the one open
// file.
bool StoragePlatform::isSameFile(storage::Handle handle, const std::string& name) {
    storage::Storage& storage = state_->storage;
    const storage::EntryStatus open = storage.status(handle);
    if (open.kind == storage::EntryKind::Missing) {
        return false;
    }
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    // A name that ends as a directory is never the file of a handle: no handle opens one.
    if (!resolved.ok || !resolved.found || resolved.last.empty()) {
        return false;
    }
    const storage::EntryStatus named =
        storage.status(resolved.open.handle(), resolved.last, storage::FollowLinks::Yes);
    return named.kind != storage::EntryKind::Missing &&
           named.kind != storage::EntryKind::Unreachable && open.device == named.device &&
           open.inode == named.inode;
}

std::uint64_t StoragePlatform::largestFileSize() const {
    return state_->config.largestFileSize;
}

// This is a configured figure, not a measurement, and `allocate` does not lower it.
std::uint32_t StoragePlatform::largestFreeParagraphs() {
    return state_->config.largestFreeParagraphs;
}

bool StoragePlatform::allocate(std::vector<std::uint8_t>& block, std::size_t bytes) {
    // The request is counted before any memory is touched, so a configured fault leaves `block` as
    // it was, whereas a real shortage empties it.
    if (storage::countRequest(state_->config.faults, state_->allocations,
                              storage::Operation::Allocate)
            .fail) {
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

std::int64_t StoragePlatform::openFileSize(storage::Handle handle) {
    // A result of 0 therefore means an empty regular file, never a failure.
    const storage::EntryStatus open = state_->storage.status(handle);
    return open.kind == storage::EntryKind::Regular ? open.size : -1;
}

}  // namespace platform
