// Storage on POSIX descriptors. Each request is one call here; below that, reads may be served
// from a read-ahead buffer and writes gathered into a buffer of at most 256 KiB per handle, so
// that small requests (single bytes, 1024-byte copies) cost no system call each. Both ways
// give the same files.

#include "storage/storage_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "storage/interrupts_posix.h"
#include "storage/page_buffer.h"

namespace storage {

namespace {

/// The most bytes a handle gathers before it goes to the system, and the read-ahead size.
constexpr std::size_t kGatherBytes = 256 * 1024;

/// A failure met while gathered bytes were being written, not yet reported to the program.
enum class WriteFailure { None, Full, Error };

struct OpenFile {
    bool open = false;
    int fd = -1;
    /// Where this layer last left the descriptor: bytes read or written through it, or the
    /// position last set. The program's position is this, less the unread read-ahead, plus
    /// the gathered bytes.
    std::int64_t systemPosition = 0;
    PageBuffer readAhead;  // bytes read from the system, [readNext, size) unread
    std::size_t readNext = 0;
    PageBuffer gathered;  // written by the program, not yet by the system
    WriteFailure failure = WriteFailure::None;
    /// The slot of a created file while it is unfinished (see `beginTarget`), else -1.
    int targetSlot = -1;
};

bool isFullDisk(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

struct SystemWrite {
    std::size_t moved = 0;
    WriteFailure failure = WriteFailure::None;
};

/// Writes all of `bytes` unless the system stops it: a full disk (ENOSPC, EFBIG, EDQUOT, or
/// nothing moved) or another error.
SystemWrite writeToSystem(int fd, const std::uint8_t* bytes, std::size_t size) {
    SystemWrite result;
    while (result.moved < size) {
        const ssize_t moved = ::write(fd, bytes + result.moved, size - result.moved);
        if (moved > 0) {
            result.moved += static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            result.failure = WriteFailure::Full;
            break;
        } else if (errno != EINTR) {
            result.failure = isFullDisk(errno) ? WriteFailure::Full : WriteFailure::Error;
            break;
        }
    }
    return result;
}

/// Reads until `size` bytes are in or the file ends: the count, or -1 when an error came
/// before any byte.
long readFromSystem(OpenFile& file, std::uint8_t* bytes, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t moved = ::read(file.fd, bytes + got, size - got);
        if (moved > 0) {
            got += static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            break;
        } else if (errno != EINTR) {
            if (got == 0) {
                return -1;
            }
            break;
        }
    }
    file.systemPosition += static_cast<std::int64_t>(got);
    return static_cast<long>(got);
}

/// One read of up to the read-ahead size: the count, 0 at the end, -1 on an error.
long fillReadAhead(OpenFile& file) {
    file.readAhead.reserve(kGatherBytes);
    file.readAhead.clear();
    file.readNext = 0;
    for (;;) {
        const ssize_t moved = ::read(file.fd, file.readAhead.data(), kGatherBytes);
        if (moved >= 0) {
            file.readAhead.resize(static_cast<std::size_t>(moved));
            file.systemPosition += moved;
            return static_cast<long>(moved);
        }
        if (errno != EINTR) {
            file.readAhead.clear();
            return -1;
        }
    }
}

std::size_t unreadBytes(const OpenFile& file) {
    return file.readAhead.size() - file.readNext;
}

std::int64_t logicalPosition(const OpenFile& file) {
    return file.systemPosition - static_cast<std::int64_t>(unreadBytes(file)) +
           static_cast<std::int64_t>(file.gathered.size());
}

/// Sets the descriptor to `position`: true, or false when the system refuses.
bool placeDescriptor(OpenFile& file, std::int64_t position) {
    file.readAhead.clear();
    file.readNext = 0;
    if (lseek(file.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        return false;
    }
    file.systemPosition = position;
    return true;
}

/// Gives the descriptor back the program's position when bytes were read ahead of it.
bool dropReadAhead(OpenFile& file) {
    if (unreadBytes(file) == 0) {
        file.readAhead.clear();
        file.readNext = 0;
        return true;
    }
    return placeDescriptor(file, logicalPosition(file));
}

long reportedFailure(WriteFailure failure) {
    return failure == WriteFailure::Full ? 0 : -1;
}

/// Writes out the gathered bytes of `file`; the failure that stopped it, if any.
WriteFailure flushGathered(OpenFile& file) {
    if (file.gathered.empty()) {
        return WriteFailure::None;
    }
    const SystemWrite written = writeToSystem(file.fd, file.gathered.data(), file.gathered.size());
    file.systemPosition += static_cast<std::int64_t>(written.moved);
    file.gathered.clear();
    return written.failure;
}

EntryStatus statusOf(const struct stat& status) {
    EntryStatus entry;
    if (S_ISREG(status.st_mode)) {
        entry.kind = EntryKind::Regular;
    } else if (S_ISDIR(status.st_mode)) {
        entry.kind = EntryKind::Directory;
    } else {
        entry.kind = EntryKind::Other;
    }
    entry.device = status.st_dev;
    entry.inode = status.st_ino;
    entry.size = status.st_size;
    entry.changed = std::int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
    return entry;
}

/// Moves forward over `count` bytes of a descriptor that cannot be positioned (a pipe or a
/// terminal) by reading and dropping them: 0, or -1 when a read fails.
int readPast(OpenFile& file, std::int64_t target) {
    std::vector<std::uint8_t> discard(static_cast<std::size_t>(
        std::min<std::int64_t>(target - file.systemPosition, std::int64_t{kGatherBytes})));
    std::int64_t left = target - file.systemPosition;
    while (left > 0) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(discard.size())));
        const long got = readFromSystem(file, discard.data(), piece);
        if (got <= 0) {
            return got < 0 ? -1 : 0;
        }
        left -= got;
    }
    return 0;
}

}  // namespace

struct PosixFiles {
    PosixStorageConfig config;
    std::vector<OpenFile> files;   // handle - kFirstHandle
    std::vector<int> directories;  // descriptors of the open directories

    OpenFile* find(Handle handle) {
        if (handle < kFirstHandle) {
            return nullptr;
        }
        const auto index = static_cast<std::size_t>(handle - kFirstHandle);
        if (index >= files.size() || !files[index].open) {
            return nullptr;
        }
        return &files[index];
    }

    Handle add(int fd) {
        std::size_t index = 0;
        while (index < files.size() && files[index].open) {
            ++index;
        }
        if (index == files.size()) {
            files.emplace_back();
        }
        OpenFile& file = files[index];
        file = OpenFile{};
        file.open = true;
        file.fd = fd;
        return kFirstHandle + static_cast<Handle>(index);
    }

    bool isDirectory(DirectoryHandle directory) const {
        return directory >= 0 &&
               std::find(directories.begin(), directories.end(), directory) != directories.end();
    }
};

PosixStorage::PosixStorage(PosixStorageConfig config) : files_(std::make_unique<PosixFiles>()) {
    files_->config = config;
}

PosixStorage::~PosixStorage() {
    closeAll();
}

DirectoryHandle PosixStorage::openDirectory(DirectoryHandle at, const std::string& name) {
    if (at != kNoDirectory && !files_->isDirectory(at)) {
        return kNoDirectory;
    }
    // A path descriptor: names can be looked up and opened in it whatever its read permission.
    const int fd =
        openat(at == kNoDirectory ? AT_FDCWD : at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return kNoDirectory;
    }
    files_->directories.push_back(fd);
    return fd;
}

void PosixStorage::closeDirectory(DirectoryHandle directory) {
    auto& open = files_->directories;
    const auto found = std::find(open.begin(), open.end(), directory);
    if (found != open.end()) {
        ::close(directory);
        open.erase(found);
    }
}

std::optional<std::vector<std::string>> PosixStorage::listDirectory(DirectoryHandle directory) {
    if (!files_->isDirectory(directory)) {
        return std::nullopt;
    }
    const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(stream);
    return names;
}

EntryStatus PosixStorage::status(DirectoryHandle directory, const std::string& name,
                                 FollowLinks follow) {
    EntryStatus entry;
    if (!files_->isDirectory(directory)) {
        entry.kind = EntryKind::Unreachable;
        return entry;
    }
    struct stat status {};
    const int flags = follow == FollowLinks::Yes ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(directory, name.c_str(), &status, flags) != 0) {
        entry.kind = errno == ENOENT ? EntryKind::Missing : EntryKind::Unreachable;
        return entry;
    }
    return statusOf(status);
}

int PosixStorage::remove(DirectoryHandle directory, const std::string& name) {
    if (!files_->isDirectory(directory)) {
        return -1;
    }
    return unlinkat(directory, name.c_str(), 0) == 0 ? 0 : -1;
}

Handle PosixStorage::openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) {
    if (!files_->isDirectory(directory)) {
        return kNoHandle;
    }
    if (mode == OpenMode::Create) {
        const int fd = openat(directory, name.c_str(),
                              O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            return kNoHandle;
        }
        const Handle handle = files_->add(fd);
        // Until it is closed, a signal that ends the program deletes the file rather than
        // leave one whose sizes do not match its bytes.
        struct stat created {};
        if (handle != kNoHandle && fstat(fd, &created) == 0 && S_ISREG(created.st_mode)) {
            files_->find(handle)->targetSlot =
                beginTarget(directory, name.c_str(), created.st_dev, created.st_ino);
        }
        return handle;
    }
    // Opened without waiting so that a FIFO without a writer cannot hang the program.
    const int fd = openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return kNoHandle;
    }
    struct stat status {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return kNoHandle;
    }
    return files_->add(fd);
}

long PosixStorage::read(Handle handle, std::span<std::uint8_t> buffer) {
    OpenFile* file = files_->find(handle);
    if (file == nullptr) {
        return -1;
    }
    const std::size_t size = buffer.size();
    if (flushGathered(*file) != WriteFailure::None) {
        return -1;
    }
    if (!files_->config.gather) {
        return readFromSystem(*file, buffer.data(), size);
    }
    std::size_t got = 0;
    while (got < size) {
        const std::size_t unread = unreadBytes(*file);
        if (unread > 0) {
            const std::size_t take = std::min(unread, size - got);
            copyBytes(buffer.data() + got, file->readAhead.data() + file->readNext, take);
            file->readNext += take;
            got += take;
            continue;
        }
        if (size - got >= kGatherBytes) {
            const long direct = readFromSystem(*file, buffer.data() + got, size - got);
            if (direct < 0) {
                return got > 0 ? static_cast<long>(got) : -1;
            }
            got += static_cast<std::size_t>(direct);
            break;
        }
        const long filled = fillReadAhead(*file);
        if (filled < 0) {
            return got > 0 ? static_cast<long>(got) : -1;
        }
        if (filled == 0) {
            break;
        }
    }
    return static_cast<long>(got);
}

long PosixStorage::write(Handle handle, std::span<const std::uint8_t> bytes) {
    OpenFile* file = files_->find(handle);
    if (file == nullptr) {
        return -1;
    }
    const std::size_t size = bytes.size();
    if (file->failure != WriteFailure::None) {
        const WriteFailure failure = file->failure;
        file->failure = WriteFailure::None;
        return reportedFailure(failure);
    }
    if (!dropReadAhead(*file)) {
        return -1;
    }
    if (files_->config.gather && size < kGatherBytes) {
        // The buffer is filled to the brim before it goes out, so that every write to the
        // system moves whole pages at page-aligned file positions (the fastest copy into the
        // page cache); a request that does not fit is split over this buffer and the next.
        file->gathered.reserve(kGatherBytes);
        const std::size_t room = kGatherBytes - file->gathered.size();
        if (size > room) {
            file->gathered.append(bytes.data(), room);
            const WriteFailure failure = flushGathered(*file);
            if (failure != WriteFailure::None) {
                return reportedFailure(failure);
            }
            file->gathered.append(bytes.data() + room, size - room);
        } else {
            file->gathered.append(bytes.data(), size);
        }
        return static_cast<long>(size);
    }
    const WriteFailure flushed = flushGathered(*file);
    if (flushed != WriteFailure::None) {
        return reportedFailure(flushed);
    }
    const SystemWrite written = writeToSystem(file->fd, bytes.data(), size);
    file->systemPosition += static_cast<std::int64_t>(written.moved);
    if (written.failure == WriteFailure::Error) {
        return -1;
    }
    return static_cast<long>(written.moved);
}

int PosixStorage::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
    OpenFile* file = files_->find(handle);
    if (file == nullptr || offset < 0) {
        return -1;
    }
    if (flushGathered(*file) != WriteFailure::None) {
        return -1;
    }
    if (origin == SeekOrigin::Current) {
        if (static_cast<std::uint64_t>(offset) <= unreadBytes(*file)) {
            file->readNext += static_cast<std::size_t>(offset);
            return 0;
        }
        const std::int64_t target = logicalPosition(*file) + offset;
        if (placeDescriptor(*file, target)) {
            return 0;
        }
        // A pipe or a terminal cannot be positioned: the bytes are read and dropped.
        return errno == ESPIPE ? readPast(*file, target) : -1;
    }
    const std::int64_t aheadStart =
        file->systemPosition - static_cast<std::int64_t>(file->readAhead.size());
    if (!file->readAhead.empty() && offset >= aheadStart && offset <= file->systemPosition) {
        file->readNext = static_cast<std::size_t>(offset - aheadStart);
        return 0;
    }
    return placeDescriptor(*file, offset) ? 0 : -1;
}

std::int64_t PosixStorage::tell(Handle handle) {
    const OpenFile* file = files_->find(handle);
    return file == nullptr ? -1 : logicalPosition(*file);
}

EntryStatus PosixStorage::status(Handle handle) {
    const OpenFile* file = files_->find(handle);
    struct stat status {};
    if (file == nullptr || fstat(file->fd, &status) != 0) {
        return EntryStatus{};
    }
    return statusOf(status);
}

CloseResult PosixStorage::close(Handle handle) {
    OpenFile* file = files_->find(handle);
    CloseResult result;
    if (file == nullptr) {
        result.status = -1;
        return result;
    }
    const WriteFailure flushed = flushGathered(*file);
    const WriteFailure earlier = file->failure;
    result.file = status(handle);
    const int closed = ::close(file->fd);
    finishTarget(file->targetSlot);
    *file = OpenFile{};
    if (closed != 0 || flushed == WriteFailure::Error || earlier == WriteFailure::Error) {
        result.status = -1;
    } else if (flushed == WriteFailure::Full || earlier == WriteFailure::Full) {
        result.status = kCloseDiskFull;
    }
    return result;
}

void PosixStorage::flushAll() {
    for (OpenFile& file : files_->files) {
        if (file.open) {
            const WriteFailure failure = flushGathered(file);
            if (failure != WriteFailure::None && file.failure == WriteFailure::None) {
                file.failure = failure;
            }
        }
    }
}

void PosixStorage::closeAll() {
    for (std::size_t i = 0; i < files_->files.size(); ++i) {
        if (files_->files[i].open) {
            close(kFirstHandle + static_cast<Handle>(i));
        }
    }
    for (const int fd : files_->directories) {
        ::close(fd);
    }
    files_->directories.clear();
    restoreTerminal();
}

void PosixStorage::writeStream(Stream stream, std::string_view text) {
    const int fd = stream == Stream::Output ? files_->config.outputFd : files_->config.consoleFd;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t moved = ::write(fd, text.data() + done, text.size() - done);
        if (moved > 0) {
            done += static_cast<std::size_t>(moved);
        } else if (moved < 0 && errno == EINTR) {
            continue;
        } else {
            // Nowhere left to report a console that cannot be written to: the text is dropped.
            break;
        }
    }
}

bool PosixStorage::isTerminal(Stream stream) {
    int fd = files_->config.consoleFd;
    if (stream == Stream::Output) {
        fd = files_->config.outputFd;
    } else if (stream == Stream::Input) {
        fd = files_->config.inputFd;
    }
    return isatty(fd) == 1;
}

int PosixStorage::readKeyByte() {
    const int fd = files_->config.inputFd;
    const bool changed = enterKeyMode(fd);
    int key = -1;
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) {
            key = byte;
        } else if (got < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (changed) {
        restoreTerminal();
    }
    return key;
}

}  // namespace storage
