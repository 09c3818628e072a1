/*
 * Writes an output so that its final name appears only once the content is complete.
 * `findOutputTarget` follows links to the real path, and `open` then creates a temporary file
 * beside it, which `commit` closes and renames into place; special files and standard output are
 * written directly, with no rename. The first failure stays in `fault_`, stops later writes and
 * makes `commit` return false. An object destroyed without `commit` abandons its work and removes
 * the temporary file.
 */
#include "sonconv/io/output_file.h"

#include <cerrno>

namespace sonconv {

namespace {

/// The most links a chain may hold, as the system's own limit on a path's links.
constexpr int kLinkHops = 40;

/// What a temporary file's name holds after the target's: a file left by SIGKILL says what it is.
constexpr const char* kTemporaryMark = ".sonconv-tmp-";

/// Permission bits with the sticky bit, without set-user-ID and set-group-ID.
constexpr std::uint32_t kPermissionsAndSticky = 01777;
// The mask for a file whose old owner could not be kept: the sticky bit goes too, so 01755 becomes
// 0755.
constexpr std::uint32_t kPermissions = 0777;

// "a/b.wav" gives "a", "b.wav" gives "." and "/b.wav" gives "/", where a plain cut at the slash
// would leave an empty path.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The error number of the last failed request, or `fallback` when the storage gives none.
int lastErrorOr(storage::Storage& storage, int fallback) {
    const int error = storage.lastError();
    return error != 0 ? error : fallback;
}

}  // namespace

// Links are followed by hand, because the temporary file must sit beside the file they lead to: a
// rename onto the link's own path would replace the link and leave that file as it was. The hop
// limit ends a chain that loops.
OutputTarget findOutputTarget(storage::Storage& storage, storage::DirectoryHandle directory,
                              const std::string& path) {
    OutputTarget target;
    target.path = path;
    for (int hop = 0; hop < kLinkHops; ++hop) {
        const storage::EntryStatus own =
            storage.status(directory, target.path, storage::FollowLinks::No);
        if (own.special != storage::SpecialKind::Link) {
            break;
        }
        const std::optional<std::string> link = storage.readLink(directory, target.path);
        if (!link || link->empty()) {
            break;
        }
        // Only the first link's text is kept, as it was read; later hops change `path` alone.
        if (hop == 0) {
            target.linkTarget = *link;
        }
        // A relative link counts from the directory that holds it: "d/a" pointing to "b" becomes
        // "d/b". Without a slash in the path, the link's text is already relative to `directory`.
        const bool relative = link->front() != '/' && target.path.find('/') != std::string::npos;
        target.path = relative ? directoryOf(target.path) + "/" + *link : *link;
    }
    target.status = storage.status(directory, target.path, storage::FollowLinks::Yes);
    // Opened only to learn whether it can be, and closed at once; `OutputFile::open` opens it
    // again for its own use.
    const storage::DirectoryHandle holder =
        storage.openDirectory(directory, directoryOf(target.path));
    target.directoryExists = holder != storage::kNoDirectory;
    storage.closeDirectory(holder);
    return target;
}

std::optional<OutputFile> OutputFile::open(storage::Storage& storage,
                                           storage::DirectoryHandle directory,
                                           const OutputTarget& target, const std::string& name,
                                           storage::Replace replace, OutputOpenFailure& failure) {
    OutputFile file;
    file.storage_ = &storage;
    file.name_ = name;
    const storage::EntryKind kind = target.status.kind;
    // These are opened in place, as a rename would put a regular file where the device or pipe
    // was. No temporary name is set, so `commit` only closes the handle.
    if (kind == storage::EntryKind::Directory || kind == storage::EntryKind::Other) {
        file.handle_ = storage.openFile(directory, target.path, storage::OpenMode::WriteExisting);
        if (file.handle_ == storage::kNoHandle) {
            failure.error = lastErrorOr(storage, EIO);
            return std::nullopt;
        }
        file.growPipe(target.status.special);
        return file;
    }
    // Kept for the object's whole life: creating, removing and renaming the temporary file all
    // work relative to this handle. The destructor closes it, also when a later step here fails.
    file.directory_ = storage.openDirectory(directory, directoryOf(target.path));
    if (file.directory_ == storage::kNoDirectory) {
        failure.error = lastErrorOr(storage, ENOENT);
        return std::nullopt;
    }
    file.targetName_ = baseOf(target.path);
    // Made in the target's own directory, since a rename cannot cross from one file system to
    // another.
    const std::optional<storage::TemporaryFile> temporary =
        storage.createTemporary(file.directory_, "." + file.targetName_, kTemporaryMark);
    if (!temporary) {
        failure.temporary = true;
        failure.directory = directoryOf(target.path);
        failure.error = lastErrorOr(storage, EIO);
        return std::nullopt;
    }
    file.handle_ = temporary->handle;
    file.temporaryName_ = temporary->name;
    file.canSeek_ = true;
    file.replace_ = replace;
    // Only a regular file passes on its owner and mode; otherwise `replaced_` stays empty and
    // `keepOwnerAndMode` changes nothing.
    if (kind == storage::EntryKind::Regular) {
        file.replaced_ = target.status;
    }
    return file;
}

std::optional<OutputFile> OutputFile::onStandardOutput(storage::Storage& storage,
                                                       OutputOpenFailure& failure) {
    OutputFile file;
    file.storage_ = &storage;
    file.handle_ = storage.openStream(storage::Stream::Output);
    if (file.handle_ == storage::kNoHandle) {
        failure.error = lastErrorOr(storage, EBADF);
        return std::nullopt;
    }
    // A regular file can have its header written again, unless it is open for appending.
    const std::int64_t at = storage.tell(file.handle_);
    const storage::EntryStatus status = storage.status(file.handle_);
    if (status.kind == storage::EntryKind::Regular && at >= 0 &&
        storage.seek(file.handle_, at, storage::SeekOrigin::Start) == 0) {
        file.canSeek_ = true;
        // Offsets in `writeAt` count from here: with the stream at 100 when opened, offset 4 means
        // byte 104 of the file.
        file.start_ = static_cast<std::uint64_t>(at);
    }
    file.growPipe(status.special);
    return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : storage_(other.storage_),
      handle_(other.handle_),
      directory_(other.directory_),
      canSeek_(other.canSeek_),
      start_(other.start_),
      written_(other.written_),
      temporaryName_(std::move(other.temporaryName_)),
      targetName_(std::move(other.targetName_)),
      name_(std::move(other.name_)),
      replace_(other.replace_),
      replaced_(other.replaced_),
      fault_(other.fault_),
      existsNow_(other.existsNow_),
      done_(other.done_) {
    // The handles now belong to the new object. Left in `other`, they would be closed a second
    // time by its destructor, and its temporary file would be removed while still being written.
    other.handle_ = storage::kNoHandle;
    other.directory_ = storage::kNoDirectory;
    other.done_ = true;
    other.temporaryName_.clear();
}

OutputFile::~OutputFile() {
    if (!done_) {
        abandon();
    }
    // Comes after `abandon`, which still needs the directory to remove the temporary file.
    // `commit` leaves the directory open, so it is closed here in that case too.
    if (storage_ != nullptr && directory_ != storage::kNoDirectory) {
        storage_->closeDirectory(directory_);
    }
}

void OutputFile::growPipe(storage::SpecialKind special) {
    // With room for a megabyte the reader takes the bytes in a few large reads instead of
    // one per 64 KiB; a pipe that keeps its size takes them as well, only slower.
    if (special == storage::SpecialKind::Fifo) {
        storage_->growPipe(handle_);
    }
}

// Keeps the first fault, since later ones are often its consequences, and returns false so that
// callers can return the call itself.
bool OutputFile::fail(WriteFaultKind kind, int error) {
    if (fault_.kind == WriteFaultKind::None) {
        fault_ = {kind, error, 0};
    }
    return false;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (fault_.kind != WriteFaultKind::None) {
        return false;
    }
    // Raised before the storage is asked, so a write that fails is counted in full.
    written_ += bytes.size();
    const long moved = storage_->write(handle_, bytes);
    if (moved != static_cast<long>(bytes.size())) {
        // A short write is a full disk.
        return fail(WriteFaultKind::CannotWrite, lastErrorOr(*storage_, moved < 0 ? EIO : ENOSPC));
    }
    return true;
}

// Overwrites earlier bytes, such as a header, then goes back to where the file stood, so that
// `write` continues there; `written_` does not change. On an output that cannot seek it returns
// false without recording a fault, and `commit` can still succeed.
bool OutputFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (fault_.kind != WriteFaultKind::None || !canSeek_) {
        return false;
    }
    const std::int64_t end = storage_->tell(handle_);
    if (end < 0 || storage_->seek(handle_, static_cast<std::int64_t>(start_ + offset),
                                  storage::SeekOrigin::Start) != 0) {
        return fail(WriteFaultKind::CannotWrite, lastErrorOr(*storage_, EIO));
    }
    const long moved = storage_->write(handle_, bytes);
    if (moved != static_cast<long>(bytes.size())) {
        return fail(WriteFaultKind::CannotWrite, lastErrorOr(*storage_, moved < 0 ? EIO : ENOSPC));
    }
    if (storage_->seek(handle_, end, storage::SeekOrigin::Start) != 0) {
        return fail(WriteFaultKind::CannotWrite, lastErrorOr(*storage_, EIO));
    }
    return true;
}

bool OutputFile::keepOwnerAndMode() {
    if (!replaced_) {
        return true;  // a new file keeps the mode it was created with
    }
    const storage::EntryStatus made = storage_->status(handle_);
    bool ownerKept = made.owner == replaced_->owner && made.group == replaced_->group;
    if (!ownerKept) {
        // A refusal here is no fault; it only narrows the permissions kept below.
        ownerKept = storage_->setOwner(handle_, replaced_->owner, replaced_->group) == 0;
    }
    // The set-ID bits would give the new bytes the old file's privileges.
    const std::uint32_t kept =
        replaced_->permissions & (ownerKept ? kPermissionsAndSticky : kPermissions);
    if (storage_->setPermissions(handle_, kept) != 0) {
        return fail(WriteFaultKind::CannotSetMode, lastErrorOr(*storage_, EPERM));
    }
    return true;
}

void OutputFile::removeTemporary() {
    if (!temporaryName_.empty()) {
        storage_->remove(directory_, temporaryName_);
        // An empty name means there is nothing to remove, so a second call does nothing.
        temporaryName_.clear();
    }
}

void OutputFile::reserve(std::uint64_t bytes) {
    // Only a temporary file: room past the end of a file the user handed over (standard
    // output sent to a file) would stay set aside, as nothing here closes it.
    if (!temporaryName_.empty() && handle_ != storage::kNoHandle) {
        // The result is ignored: a refused reservation does not stop the output.
        storage_->reserve(handle_, bytes);
    }
}

// The order matters: owner and mode are set through the open handle, the close can still report a
// failed write, and only then does the rename touch the target. A failure before the rename leaves
// an existing target as it was. A repeated call gives the first one's answer.
bool OutputFile::commit() {
    if (done_) {
        return fault_.kind == WriteFaultKind::None;
    }
    if (fault_.kind != WriteFaultKind::None) {
        abandon();
        return false;
    }
    done_ = true;
    if (!temporaryName_.empty()) {
        // Its result is not needed here: a failure is kept in `fault_` and checked after the
        // close, so the handle is closed either way.
        keepOwnerAndMode();
    }
    const storage::CloseResult closed = storage_->close(handle_);
    handle_ = storage::kNoHandle;
    if (closed.status != 0) {
        fail(WriteFaultKind::CannotWrite, lastErrorOr(*storage_, ENOSPC));
    }
    if (fault_.kind != WriteFaultKind::None) {
        removeTemporary();
        return false;
    }
    if (!temporaryName_.empty()) {
        if (storage_->rename(directory_, temporaryName_, directory_, targetName_, replace_) != 0) {
            // Read before `removeTemporary`, whose own request could replace the error number.
            const int error = lastErrorOr(*storage_, EIO);
            // Tells a name that is already taken, when replacing was not allowed, from other
            // rename failures.
            existsNow_ = error == EEXIST && replace_ == storage::Replace::No;
            fail(WriteFaultKind::CannotRename, error);
            removeTemporary();
            return false;
        }
        // The file now goes by the target's name, so there is no temporary one left to remove.
        temporaryName_.clear();
    }
    return true;
}

// Reached from the destructor and from a `commit` that finds a fault. Bytes already written to
// standard output or a special file stay there; only a temporary file is taken away.
void OutputFile::abandon() {
    if (done_) {
        return;
    }
    done_ = true;
    if (handle_ != storage::kNoHandle) {
        storage_->close(handle_);
        handle_ = storage::kNoHandle;
    }
    removeTemporary();
}

}  // namespace sonconv
