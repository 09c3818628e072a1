// Storage on POSIX descriptors. Each request is one call here; below that, reads may be served
// from a read-ahead buffer and writes gathered into a buffer of at most 256 KiB per handle, so
// that small requests (single bytes, 1024-byte copies) cost no system call each. Both ways
// give the same files.

#include "storage/storage_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "storage/interrupts_posix.h"
#include "storage/page_buffer.h"

namespace storage {

namespace {

/// The most bytes a handle gathers before it goes to the system, and the read-ahead size.
constexpr std::size_t kGatherBytes = kDirectWriteBytes;
// The first read-ahead after the position was set: a page.
constexpr std::size_t kFirstReadAhead = 4096;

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
    /// How much the next read-ahead asks for: small after the position was set, doubled by
    /// every read-ahead up to kGatherBytes, so that a walk that reads a few bytes and then
    /// seeks past many does not read the bytes it passes over.
    std::size_t readAheadSize = kGatherBytes;
    PageBuffer gathered;  // written by the program, not yet by the system
    WriteFailure failure = WriteFailure::None;
    int failureError = 0;  // the error number of `failure`
    /// The slot of a created file while it is unfinished (see `beginTarget`), else -1.
    int targetSlot = -1;
    /// A standard stream's descriptor, which closing the handle leaves open.
    bool borrowed = false;
    /// Opened for appending: every write goes to the end, so the handle cannot be positioned.
    bool appendOnly = false;
    /// A read gives what one read of the system gives.
    bool partialReads = false;
    /// Room past the end was set aside (`reserve`): closing gives back what was not filled.
    bool reserved = false;
};

/// A temporary file that the signals delete until it is renamed or removed.
struct PendingTemporary {
    int directory = -1;
    std::string name;
    int slot = -1;
};

bool isFullDisk(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

struct SystemWrite {
    std::size_t moved = 0;
    WriteFailure failure = WriteFailure::None;
    int error = 0;
};

/// Writes all of `first` and then all of `second` unless the system stops it: a full disk
/// (ENOSPC, EFBIG, EDQUOT, or nothing moved) or another error. Both go in one call where the
/// system takes them: a few bytes held back before a large request cost no call of their own,
/// and the reader of a pipe is not woken for them alone.
SystemWrite writeToSystem(int fd, std::span<const std::uint8_t> first,
                          std::span<const std::uint8_t> second = {}) {
    SystemWrite result;
    const std::size_t size = first.size() + second.size();
    while (result.moved < size) {
        std::array<iovec, 2> pieces{};
        std::size_t count = 0;
        if (result.moved < first.size()) {
            const auto rest = first.subspan(result.moved);
            pieces[count++] = {const_cast<std::uint8_t*>(rest.data()), rest.size()};
        }
        if (!second.empty()) {
            const auto rest =
                second.subspan(result.moved > first.size() ? result.moved - first.size() : 0);
            pieces[count++] = {const_cast<std::uint8_t*>(rest.data()), rest.size()};
        }
        const ssize_t moved = ::writev(fd, pieces.data(), static_cast<int>(count));
        if (moved > 0) {
            result.moved += static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            result.failure = WriteFailure::Full;
            result.error = ENOSPC;
            break;
        } else if (errno != EINTR) {
            result.failure = isFullDisk(errno) ? WriteFailure::Full : WriteFailure::Error;
            result.error = errno;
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
    const std::size_t size = file.readAheadSize;
    file.readAheadSize = std::min(2 * size, kGatherBytes);
    for (;;) {
        const ssize_t moved = ::read(file.fd, file.readAhead.data(), size);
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

/// What one read of the system gives, or what is left of the read-ahead: the count, 0 at the
/// end, -1 on an error.
long readOnce(OpenFile& file, std::span<std::uint8_t> buffer) {
    if (unreadBytes(file) == 0 && buffer.size() < kGatherBytes) {
        const long filled = fillReadAhead(file);
        if (filled <= 0) {
            return filled;
        }
    }
    const std::size_t unread = unreadBytes(file);
    if (unread > 0) {
        const std::size_t take = std::min(unread, buffer.size());
        copyBytes(buffer.data(), file.readAhead.data() + file.readNext, take);
        file.readNext += take;
        return static_cast<long>(take);
    }
    for (;;) {
        const ssize_t moved = ::read(file.fd, buffer.data(), buffer.size());
        if (moved >= 0) {
            file.systemPosition += moved;
            return static_cast<long>(moved);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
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
    file.readAheadSize = kFirstReadAhead;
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

/// Writes out the gathered bytes of `file`; the failure that stopped it, if any (its error
/// number in `errno`).
WriteFailure flushGathered(OpenFile& file) {
    if (file.gathered.empty()) {
        return WriteFailure::None;
    }
    const SystemWrite written =
        writeToSystem(file.fd, std::span(file.gathered.data(), file.gathered.size()));
    file.systemPosition += static_cast<std::int64_t>(written.moved);
    file.gathered.clear();
    if (written.failure != WriteFailure::None) {
        errno = written.error;
    }
    return written.failure;
}

SpecialKind specialOf(mode_t mode) {
    if (S_ISLNK(mode)) {
        return SpecialKind::Link;
    }
    if (S_ISFIFO(mode)) {
        return SpecialKind::Fifo;
    }
    if (S_ISSOCK(mode)) {
        return SpecialKind::Socket;
    }
    if (S_ISBLK(mode)) {
        return SpecialKind::BlockDevice;
    }
    return S_ISCHR(mode) ? SpecialKind::CharacterDevice : SpecialKind::None;
}

EntryStatus statusOf(const struct stat& status) {
    EntryStatus entry;
    if (S_ISREG(status.st_mode)) {
        entry.kind = EntryKind::Regular;
    } else if (S_ISDIR(status.st_mode)) {
        entry.kind = EntryKind::Directory;
    } else {
        entry.kind = EntryKind::Other;
        entry.special = specialOf(status.st_mode);
    }
    entry.permissions = static_cast<std::uint32_t>(status.st_mode & 07777);
    entry.owner = status.st_uid;
    entry.group = status.st_gid;
    entry.device = status.st_dev;
    entry.inode = status.st_ino;
    entry.size = status.st_size;
    entry.changed = std::int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
    return entry;
}

/// The largest pipe buffer the system gives a process without privileges, or
/// `kPipeBufferBytes` when the system does not say.
long pipeSizeLimit() {
    const int fd = ::open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return kPipeBufferBytes;
    }
    char text[24] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long limit = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
        limit = std::min(limit * 10 + (text[i] - '0'), kPipeBufferBytes);
    }
    return limit > 0 ? limit : kPipeBufferBytes;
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
    std::vector<PendingTemporary> temporaries;
    int error = 0;  // of the last request that failed
    std::uint64_t nameSeed = 0;
    /// The pipe buffer `growPipe` asks for, read from the system on first use (0 until then).
    long pipeBuffer = 0;

    /// Records `errno` as the reason of a failed request.
    void failed() { error = errno; }

    /// The temporary file `name` in `directory` is no longer the signals' to delete.
    void forgetTemporary(int directory, const std::string& name) {
        for (auto it = temporaries.begin(); it != temporaries.end(); ++it) {
            if (it->directory == directory && it->name == name) {
                finishTarget(it->slot);
                temporaries.erase(it);
                return;
            }
        }
    }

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
    files_->config = std::move(config);
    if (!files_->config.removingSignals.empty()) {
        addRemovingSignals(files_->config.removingSignals);
    }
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
        files_->failed();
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
    const int removed = unlinkat(directory, name.c_str(), 0) == 0 ? 0 : -1;
    if (removed != 0) {
        files_->failed();
    }
    files_->forgetTemporary(directory, name);
    return removed;
}

int PosixStorage::createDirectory(DirectoryHandle directory, const std::string& name) {
    if (!files_->isDirectory(directory)) {
        return -1;
    }
    if (mkdirat(directory, name.c_str(), 0777) != 0) {
        files_->failed();
        return -1;
    }
    return 0;
}

int PosixStorage::rename(DirectoryHandle fromDirectory, const std::string& from,
                         DirectoryHandle toDirectory, const std::string& to, Replace replace) {
    if (!files_->isDirectory(fromDirectory) || !files_->isDirectory(toDirectory)) {
        errno = EBADF;
        files_->failed();
        return -1;
    }
    const char* source = from.c_str();
    const char* target = to.c_str();
    int done = -1;
    if (replace == Replace::Yes) {
        done = renameat(fromDirectory, source, toDirectory, target);
    } else {
        done = renameat2(fromDirectory, source, toDirectory, target, RENAME_NOREPLACE);
        if (done != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system without the flag: a hard link never replaces either.
            done = linkat(fromDirectory, source, toDirectory, target, 0);
            if (done == 0) {
                unlinkat(fromDirectory, source, 0);
            } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
                // Nor links (FAT): the name is checked once more just before the rename.
                struct stat existing {};
                if (fstatat(toDirectory, target, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
                    errno = EEXIST;
                } else {
                    done = renameat(fromDirectory, source, toDirectory, target);
                }
            }
        }
    }
    if (done != 0) {
        files_->failed();
        return -1;
    }
    files_->forgetTemporary(fromDirectory, from);
    return 0;
}

std::optional<std::string> PosixStorage::readLink(DirectoryHandle directory,
                                                  const std::string& name) {
    if (!files_->isDirectory(directory)) {
        return std::nullopt;
    }
    std::string target(256, '\0');
    for (;;) {
        const ssize_t got = readlinkat(directory, name.c_str(), target.data(), target.size());
        if (got < 0) {
            files_->failed();
            return std::nullopt;
        }
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

bool PosixStorage::mayWrite(DirectoryHandle directory, const std::string& name) {
    return files_->isDirectory(directory) && faccessat(directory, name.c_str(), W_OK, 0) == 0;
}

namespace {

/// Six characters for a temporary name, different for each call.
std::string randomPart(std::uint64_t& seed) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seed = seed * 6364136223846793005u + 1442695040888963407u +
           static_cast<std::uint64_t>(now.tv_nsec) + (static_cast<std::uint64_t>(getpid()) << 32);
    std::uint64_t bits = seed;
    std::string part(6, 'X');
    for (char& letter : part) {
        letter = kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return part;
}

/// The longest name the directory takes.
std::size_t nameLimit(int directory) {
    const long limit = fpathconf(directory, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

}  // namespace

std::optional<TemporaryFile> PosixStorage::createTemporary(DirectoryHandle directory,
                                                           const std::string& lead,
                                                           const std::string& mark) {
    if (!files_->isDirectory(directory)) {
        errno = EBADF;
        files_->failed();
        return std::nullopt;
    }
    constexpr std::size_t kRandom = 6;
    const std::size_t limit = nameLimit(directory);
    const std::size_t room = limit > mark.size() + kRandom ? limit - mark.size() - kRandom : 0;
    const std::string stem = lead.substr(0, std::min(lead.size(), room)) + mark;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + randomPart(files_->nameSeed);
        // Made and recorded as one step, so that no signal finds the file unrecorded.
        blockHandledSignals();
        const int fd =
            openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        const int openError = errno;
        struct stat created {};
        int slot = -1;
        if (fd >= 0 && fstat(fd, &created) == 0) {
            slot = beginTarget(directory, name.c_str(), created.st_dev, created.st_ino);
        }
        unblockHandledSignals();
        if (fd < 0) {
            if (openError == EEXIST) {
                continue;
            }
            files_->error = openError;
            return std::nullopt;
        }
        files_->temporaries.push_back(PendingTemporary{directory, name, slot});
        return TemporaryFile{files_->add(fd), name};
    }
    files_->error = EEXIST;
    return std::nullopt;
}

Handle PosixStorage::openStream(Stream stream) {
    const PosixStorageConfig& config = files_->config;
    const int fd = stream == Stream::Input    ? config.inputFd
                   : stream == Stream::Output ? config.outputFd
                                              : config.consoleFd;
    if (fd < 0) {
        files_->error = EBADF;
        return kNoHandle;
    }
    const Handle handle = files_->add(fd);
    OpenFile& file = *files_->find(handle);
    file.borrowed = true;
    file.partialReads = true;
    const int flags = fcntl(fd, F_GETFL);
    file.appendOnly = flags >= 0 && (flags & O_APPEND) != 0;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    file.systemPosition = at > 0 ? at : 0;
    return handle;
}

Handle PosixStorage::openFile(DirectoryHandle directory, const std::string& name, OpenMode mode) {
    if (!files_->isDirectory(directory)) {
        return kNoHandle;
    }
    if (mode == OpenMode::Create) {
        const int fd = openat(directory, name.c_str(),
                              O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            files_->failed();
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
    if (mode == OpenMode::WriteExisting || mode == OpenMode::ReadWaiting) {
        const int access = mode == OpenMode::WriteExisting ? O_WRONLY : O_RDONLY;
        const int fd = openat(directory, name.c_str(), access | O_CLOEXEC | O_NOCTTY);
        struct stat opened {};
        if (fd < 0 || fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode)) {
            files_->error = fd < 0 ? errno : EISDIR;
            if (fd >= 0) {
                ::close(fd);
            }
            return kNoHandle;
        }
        const Handle handle = files_->add(fd);
        files_->find(handle)->partialReads = mode == OpenMode::ReadWaiting;
        return handle;
    }
    // Opened without waiting so that a FIFO without a writer cannot hang the program.
    const int fd = openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        files_->failed();
        return kNoHandle;
    }
    struct stat status {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        files_->error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        return kNoHandle;
    }
    return files_->add(fd);
}

long PosixStorage::read(Handle handle, std::span<std::uint8_t> buffer) {
    const long got = readGathered(handle, buffer);
    if (got < 0) {
        files_->failed();
    }
    return got;
}

long PosixStorage::readGathered(Handle handle, std::span<std::uint8_t> buffer) {
    OpenFile* file = files_->find(handle);
    if (file == nullptr) {
        errno = EBADF;
        return -1;
    }
    const std::size_t size = buffer.size();
    if (flushGathered(*file) != WriteFailure::None) {
        return -1;
    }
    if (file->partialReads) {
        return readOnce(*file, buffer);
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
    const long moved = writeGathered(handle, bytes);
    if (moved < static_cast<long>(bytes.size())) {
        files_->failed();
    }
    return moved;
}

long PosixStorage::writeGathered(Handle handle, std::span<const std::uint8_t> bytes) {
    OpenFile* file = files_->find(handle);
    if (file == nullptr) {
        errno = EBADF;
        return -1;
    }
    const std::size_t size = bytes.size();
    if (file->failure != WriteFailure::None) {
        const WriteFailure failure = file->failure;
        file->failure = WriteFailure::None;
        errno = file->failureError;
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
    // The bytes held back go first, in the same call; a failure among them is this request's.
    const std::size_t held = file->gathered.size();
    const SystemWrite written =
        writeToSystem(file->fd, std::span(file->gathered.data(), held), bytes);
    file->systemPosition += static_cast<std::int64_t>(written.moved);
    file->gathered.clear();
    errno = written.error;
    if (written.moved < held) {
        return reportedFailure(written.failure);
    }
    if (written.failure == WriteFailure::Error) {
        return -1;
    }
    return static_cast<long>(written.moved - held);
}

int PosixStorage::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
    const int placed = seekGathered(handle, offset, origin);
    if (placed != 0) {
        files_->failed();
    }
    return placed;
}

int PosixStorage::seekGathered(Handle handle, std::int64_t offset, SeekOrigin origin) {
    OpenFile* file = files_->find(handle);
    if (file == nullptr || offset < 0) {
        errno = file == nullptr ? EBADF : EINVAL;
        return -1;
    }
    if (file->appendOnly) {
        errno = ESPIPE;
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
    EntryStatus entry = statusOf(status);
    entry.terminal = S_ISCHR(status.st_mode) && isatty(file->fd) == 1;
    return entry;
}

int PosixStorage::setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) {
    const OpenFile* file = files_->find(handle);
    if (file == nullptr || fchown(file->fd, owner, group) != 0) {
        files_->error = file == nullptr ? EBADF : errno;
        return -1;
    }
    return 0;
}

int PosixStorage::setPermissions(Handle handle, std::uint32_t permissions) {
    const OpenFile* file = files_->find(handle);
    if (file == nullptr || fchmod(file->fd, static_cast<mode_t>(permissions & 07777)) != 0) {
        files_->error = file == nullptr ? EBADF : errno;
        return -1;
    }
    return 0;
}

long PosixStorage::growPipe(Handle handle) {
    const OpenFile* file = files_->find(handle);
    if (file == nullptr) {
        files_->error = EBADF;
        return -1;
    }
    const int now = fcntl(file->fd, F_GETPIPE_SZ);
    if (now < 0) {
        files_->failed();  // no pipe
        return -1;
    }
    if (files_->pipeBuffer == 0) {
        files_->pipeBuffer = pipeSizeLimit();
    }
    if (now >= files_->pipeBuffer) {
        return now;
    }
    const int grown = fcntl(file->fd, F_SETPIPE_SZ, static_cast<int>(files_->pipeBuffer));
    if (grown < 0) {
        files_->failed();
        return -1;
    }
    return grown;
}

int PosixStorage::reserve(Handle handle, std::uint64_t bytes) {
    OpenFile* file = files_->find(handle);
    if (file == nullptr) {
        files_->error = EBADF;
        return -1;
    }
    // Set even when the system refuses: a refusal for want of space may leave part of the
    // room set aside.
    file->reserved = true;
    if (fallocate(file->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0) {
        files_->failed();
        return -1;
    }
    return 0;
}

CloseResult PosixStorage::close(Handle handle) {
    OpenFile* file = files_->find(handle);
    CloseResult result;
    if (file == nullptr) {
        result.status = -1;
        return result;
    }
    const WriteFailure flushed = flushGathered(*file);
    struct stat written {};
    if (file->reserved && fstat(file->fd, &written) == 0) {
        // Cutting the file to its own size gives back the room past its end.
        const int cut = ftruncate(file->fd, written.st_size);
        static_cast<void>(cut);  // else the room goes with the file, as it would have anyway
    }
    int error = flushed != WriteFailure::None ? errno : file->failureError;
    const WriteFailure earlier = file->failure;
    result.file = status(handle);
    const int closed = file->borrowed ? 0 : ::close(file->fd);
    if (closed != 0 && flushed == WriteFailure::None && earlier == WriteFailure::None) {
        error = errno;
    }
    finishTarget(file->targetSlot);
    *file = OpenFile{};
    if (closed != 0 || flushed == WriteFailure::Error || earlier == WriteFailure::Error) {
        result.status = -1;
    } else if (flushed == WriteFailure::Full || earlier == WriteFailure::Full) {
        result.status = kCloseDiskFull;
    }
    if (result.status != 0) {
        files_->error = error;
    }
    return result;
}

void PosixStorage::flushAll() {
    for (OpenFile& file : files_->files) {
        if (file.open) {
            const WriteFailure failure = flushGathered(file);
            if (failure != WriteFailure::None && file.failure == WriteFailure::None) {
                file.failure = failure;
                file.failureError = errno;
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

bool PosixStorage::writeStream(Stream stream, std::string_view text) {
    const int fd = stream == Stream::Output ? files_->config.outputFd : files_->config.consoleFd;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const SystemWrite written = writeToSystem(fd, std::span(bytes, text.size()));
    if (written.failure != WriteFailure::None) {
        // What the stream did not take is dropped; the caller decides whether that ends it.
        files_->error = written.error;
        return false;
    }
    return true;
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

int PosixStorage::lastError() {
    return files_->error;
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
