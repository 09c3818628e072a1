// File handles on POSIX descriptors. The program's requests (single bytes, 1024-byte copies,
// large chunks) are counted and faulted as it makes them; below that, reads may be served from
// a read-ahead buffer and writes gathered into a buffer of at most 256 KiB per handle, so that
// small requests cost no system call each. Both ways give the same files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/posix_state.h"

namespace platform {

namespace {

/// What the fault plan makes of one request.
struct FaultDecision {
    bool fail = false;
    // Callers test fail first, so a request that is both failed and shortened fails.
    bool shorten = false;
    // Has a meaning only while shorten is set; 0 is then a real value and lets no byte through.
    std::size_t keep = 0;
};

// Callers count before they look up the handle, so a request on a handle that is not open takes a
// number too.
FaultDecision countRequest(PosixState& state, Operation operation) {
    std::uint64_t* counter = nullptr;
    switch (operation) {
        case Operation::Open:
            counter = &state.counts.opens;
            break;
        case Operation::Read:
            counter = &state.counts.reads;
            break;
        case Operation::Write:
            counter = &state.counts.writes;
            break;
        case Operation::Seek:
            counter = &state.counts.seeks;
            break;
        case Operation::Close:
            counter = &state.counts.closes;
            break;
        case Operation::Allocate:
            counter = &state.counts.allocations;
            break;
    }
    ++*counter;
    FaultDecision decision;
    // The loop does not stop at the first match: all faults for this request are combined.
    for (const Fault& fault : state.config.faults.faults) {
        if (fault.operation != operation || fault.nth != *counter) {
            continue;
        }
        const bool moves = operation == Operation::Read || operation == Operation::Write;
        if (fault.kind == FaultKind::Short && moves) {
            // The tightest limit holds: keeps of 512 and 100 for the same request give 100, in
            // either order.
            decision.keep = decision.shorten ? std::min(decision.keep, fault.keep) : fault.keep;
            decision.shorten = true;
        } else {
            // A request that moves no bytes cannot be shortened: it fails.
            decision.fail = true;
        }
    }
    return decision;
}

// A handle is a slot index plus kFirstHandle. The lower bound is tested before the subtraction,
// because a negative difference would turn into a huge index in the cast. A slot past the table or
// one that is closed gives null.
OpenFile* findFile(PosixState& state, Handle handle) {
    if (handle < kFirstHandle) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(handle - kFirstHandle);
    if (index >= state.files.size() || !state.files[index].open) {
        return nullptr;
    }
    return &state.files[index];
}

// Takes the lowest free slot and grows the table only when none is free. With slots 0 and 2 open
// and slot 1 closed, the new handle is kFirstHandle + 1, so a handle number comes back after its
// file is closed.
Handle addFile(PosixState& state, int fd) {
    std::size_t index = 0;
    while (index < state.files.size() && state.files[index].open) {
        ++index;
    }
    if (index == state.files.size()) {
        state.files.emplace_back();
    }
    OpenFile& file = state.files[index];
    // A reused slot must not carry over the buffers, position, stored failure or identity of the
    // file that had it before.
    file = OpenFile{};
    file.open = true;
    file.fd = fd;
    return kFirstHandle + static_cast<Handle>(index);
}

// A size limit or a quota stops a write just as a full disk does, so all three reach the program
// as a short count and not as -1.
bool isFullDisk(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// moved counts even when failure is set: those bytes are in the file, and the caller has to add
// them to systemPosition.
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
            // Without this stop, a system that keeps moving nothing would keep the loop running
            // forever.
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
            // Bytes already read are handed over before the error is told; if the error lasts, the
            // next read meets it with nothing read and returns -1.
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
    // The old contents are discarded, so this may be called only when no unread bytes are left.
    file.readAhead.reserve(kGatherBytes);
    file.readAhead.clear();
    file.readNext = 0;
    for (;;) {
        const ssize_t moved = ::read(file.fd, file.readAhead.data(), kGatherBytes);
        if (moved >= 0) {
            file.readAhead.resize(static_cast<std::size_t>(moved));
            // The descriptor has moved past the whole block although the program has taken none of
            // it yet; logicalPosition makes up the difference through unreadBytes.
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

// Where the program believes it is, as opposed to the descriptor. With systemPosition 4096 and
// 1000 bytes unread it is 3096; with systemPosition 4096 and 100 bytes gathered it is 4196. At
// most one of the two terms is nonzero, because read flushes gathered bytes first and write drops
// the read-ahead first.
std::int64_t logicalPosition(const OpenFile& file) {
    return file.systemPosition - static_cast<std::int64_t>(unreadBytes(file)) +
           static_cast<std::int64_t>(file.gathered.size());
}

/// Sets the descriptor to `position`: true, or false when the system refuses.
bool placeDescriptor(OpenFile& file, std::int64_t position) {
    // Buffered bytes belong to the old position and go even if the move fails. On failure
    // systemPosition stays as it was, and errno is left for skip to examine.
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
    // With nothing unread the descriptor already stands at the program's position. No lseek is
    // made, so pipes and terminals, which refuse one, can still be written.
    if (unreadBytes(file) == 0) {
        file.readAhead.clear();
        file.readNext = 0;
        return true;
    }
    // The argument is worked out before placeDescriptor empties the buffer; afterwards the unread
    // count would be lost.
    return placeDescriptor(file, logicalPosition(file));
}

// A full disk is reported as 0 bytes moved, anything else as -1. Call it only with a real failure,
// since None would give -1 as well.
long reportedFailure(WriteFailure failure) {
    return failure == WriteFailure::Full ? 0 : -1;
}

/// Closes the handle: 0, or -1 when gathered bytes could not be written or the system
/// reports a failure. The descriptor is released in every case.
int closeFile(PosixState& state, OpenFile& file, bool failed) {
    // The flush has to come before fstat, so that the size and change time recorded below are
    // those of the finished file. Both failures are held in locals because the slot is reset
    // before they are judged.
    const WriteFailure flushed = flushGathered(file);
    const WriteFailure earlier = file.failure;
    struct stat status {};
    // Only an index that lies within created has a record to complete; other files are closed
    // without one.
    if (file.identity < state.created.size() && fstat(file.fd, &status) == 0) {
        FileIdentity& identity = state.created[file.identity];
        identity.closed = true;
        identity.size = status.st_size;
        identity.changed = status.st_ctim;
    }
    const int closed = ::close(file.fd);
    // From here the slot is free for addFile, and nothing of the closed file can be read from it.
    file = OpenFile{};
    // An error outranks a full disk: if one flush met Error and the other Full, the result is -1
    // and not kCloseDiskFull.
    if (failed || closed != 0 || flushed == WriteFailure::Error || earlier == WriteFailure::Error) {
        return -1;
    }
    if (flushed == WriteFailure::Full || earlier == WriteFailure::Full) {
        return kCloseDiskFull;
    }
    return 0;
}

// While the file is open, device and inode are enough, since its size and times still change. Once
// it is closed they must match too, because an inode number can be given to another file and the
// file itself can be altered by others.
bool sameIdentity(const struct stat& status, const FileIdentity& identity) {
    if (status.st_dev != identity.device || status.st_ino != identity.inode) {
        return false;
    }
    return !identity.closed ||
           (status.st_size == identity.size && status.st_ctim.tv_sec == identity.changed.tv_sec &&
            status.st_ctim.tv_nsec == identity.changed.tv_nsec);
}

}  // namespace

// The buffer is emptied whatever happens. Bytes the system did not take are not tried again, and
// the returned failure is the only sign of them.
WriteFailure flushGathered(OpenFile& file) {
    if (file.gathered.empty()) {
        return WriteFailure::None;
    }
    const SystemWrite written = writeToSystem(file.fd, file.gathered.data(), file.gathered.size());
    file.systemPosition += static_cast<std::int64_t>(written.moved);
    file.gathered.clear();
    return written.failure;
}

void flushAllFiles(PosixState& state) {
    for (OpenFile& file : state.files) {
        if (file.open) {
            const WriteFailure failure = flushGathered(file);
            // No request is under way that could report the failure, so it is kept in the file for
            // the next write or close. The first one stays; later ones do not replace it.
            if (failure != WriteFailure::None && file.failure == WriteFailure::None) {
                file.failure = failure;
            }
        }
    }
}

// closeFile resets a slot in place and never shortens the table, so the loop can go on over it.
// The results are not passed on.
void closeAllFiles(PosixState& state) {
    for (OpenFile& file : state.files) {
        if (file.open) {
            closeFile(state, file, false);
        }
    }
}

Handle PosixPlatform::openRead(const std::string& name, const DirectoryPlace* base) {
    if (countRequest(*state_, Operation::Open).fail) {
        return kNoHandle;
    }
    const ResolvedName resolved = resolveName(*state_, name, base);
    if (!resolved.ok || !resolved.found || resolved.last.empty()) {
        return kNoHandle;
    }
    // Opened without waiting so that a FIFO without a writer cannot hang the program.
    const int fd =
        ::open(hostPath(*state_, resolved).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return kNoHandle;
    }
    struct stat status {};
    const int flags = fcntl(fd, F_GETFL);
    // Opening a directory for reading succeeds on POSIX, so it is refused here. O_NONBLOCK was
    // wanted for the open alone: left on, a read from an empty pipe would fail with EAGAIN, which
    // readFromSystem treats as an error, instead of waiting.
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return kNoHandle;
    }
    return addFile(*state_, fd);
}

Handle PosixPlatform::create(const std::string& name) {
    if (countRequest(*state_, Operation::Open).fail) {
        return kNoHandle;
    }
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    // Unlike openRead, this does not ask for found, as the name may be that of a new file.
    if (!resolved.ok || resolved.last.empty()) {
        return kNoHandle;
    }
    const int fd = ::open(hostPath(*state_, resolved).c_str(),
                          O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return kNoHandle;
    }
    struct stat status {};
    // Only regular files get a record in created, the list that remove consults; a device or FIFO
    // opened here is usable but never counts as the program's own.
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const Handle handle = addFile(*state_, fd);
    if (regular) {
        FileIdentity identity;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        // The size before push_back is the index the new record will have.
        findFile(*state_, handle)->identity = state_->created.size();
        state_->created.push_back(identity);
    }
    return handle;
}

long PosixPlatform::read(Handle handle, std::span<std::uint8_t> buffer) {
    const FaultDecision decision = countRequest(*state_, Operation::Read);
    OpenFile* file = findFile(*state_, handle);
    if (file == nullptr) {
        return -1;
    }
    // With a readBudget of 2 the third read gives 0, as at the end of the file. The budget is
    // tested before the fault, so a failure planned beyond it is not seen.
    if (state_->counts.reads > state_->config.faults.readBudget) {
        return 0;
    }
    if (decision.fail) {
        return -1;
    }
    std::size_t size = buffer.size();
    if (decision.shorten) {
        size = std::min(size, decision.keep);
    }
    // Gathered bytes go out first, so that the read can find them in the file and the descriptor
    // stands at the program's position.
    if (flushGathered(*file) != WriteFailure::None) {
        return -1;
    }
    // Without gathering nothing ever fills readAhead, so the descriptor can be read directly.
    if (!state_->config.gather) {
        return readFromSystem(*file, buffer.data(), size);
    }
    std::size_t got = 0;
    // Each round uses up unread bytes first and goes to the system only when none remain. A
    // request of 300 with 100 unread copies 100, refills the buffer, then copies 200 from it.
    while (got < size) {
        const std::size_t unread = unreadBytes(*file);
        if (unread > 0) {
            const std::size_t take = std::min(unread, size - got);
            copyBytes(buffer.data() + got, file->readAhead.data() + file->readNext, take);
            file->readNext += take;
            got += take;
            continue;
        }
        // A remainder of at least a full buffer goes straight into the caller's memory and saves a
        // copy. The loop ends afterwards because readFromSystem itself goes on until the request
        // is filled, the file ends or an error stops it.
        if (size - got >= kGatherBytes) {
            const long direct = readFromSystem(*file, buffer.data() + got, size - got);
            if (direct < 0) {
                return got > 0 ? static_cast<long>(got) : -1;
            }
            got += static_cast<std::size_t>(direct);
            break;
        }
        const long filled = fillReadAhead(*file);
        // As in readFromSystem, bytes already copied are returned ahead of the error.
        if (filled < 0) {
            return got > 0 ? static_cast<long>(got) : -1;
        }
        if (filled == 0) {
            break;
        }
    }
    return static_cast<long>(got);
}

long PosixPlatform::write(Handle handle, std::span<const std::uint8_t> bytes) {
    const FaultDecision decision = countRequest(*state_, Operation::Write);
    OpenFile* file = findFile(*state_, handle);
    if (file == nullptr || decision.fail) {
        return -1;
    }
    std::size_t size = bytes.size();
    if (decision.shorten) {
        size = std::min(size, decision.keep);
    }
    const std::uint64_t limit = state_->config.faults.outputLimit;
    // The limit covers all files together. With a limit of 1000 and 900 bytes written, a request
    // of 200 is cut to 100; at the limit every request is cut to 0.
    const std::uint64_t allowed = limit > state_->bytesWritten ? limit - state_->bytesWritten : 0;
    if (size > allowed) {
        size = static_cast<std::size_t>(allowed);
    }
    // A failure that flushAllFiles stored is told here in place of this write, whose bytes are not
    // taken. It is cleared at the same time, so neither the next write nor close reports it again.
    if (file->failure != WriteFailure::None) {
        const WriteFailure failure = file->failure;
        file->failure = WriteFailure::None;
        return reportedFailure(failure);
    }
    // Bytes read ahead have moved the descriptor past the program's position; without going back,
    // the write would land too far into the file.
    if (!dropReadAhead(*file)) {
        return -1;
    }
    if (state_->config.gather && size < kGatherBytes) {
        // The buffer is filled to the brim before it goes out, so that every write to the
        // system moves whole pages at page-aligned file positions (the fastest copy into the
        // page cache); a request that does not fit is split over this buffer and the next.
        file->gathered.reserve(kGatherBytes);
        const std::size_t room = kGatherBytes - file->gathered.size();
        // With a buffer of 262144 bytes holding 262000, a request of 1000 puts 144 in, flushes,
        // and leaves 856 in the emptied buffer. The rest always fits because size is below
        // kGatherBytes. A request that fits exactly stays in the full buffer until the next write
        // or flush.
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
        // Bytes count against the output limit when they are gathered, not when they reach the
        // system.
        state_->bytesWritten += size;
        return static_cast<long>(size);
    }
    // Earlier gathered bytes must reach the file before this large request, or the two would
    // change places.
    const WriteFailure flushed = flushGathered(*file);
    if (flushed != WriteFailure::None) {
        return reportedFailure(flushed);
    }
    const SystemWrite written = writeToSystem(file->fd, bytes.data(), size);
    // Updated before the failure is looked at, because the bytes that did move are in the file
    // even when -1 is returned. A full disk is not an error here but shows as a count below the
    // request.
    file->systemPosition += static_cast<std::int64_t>(written.moved);
    state_->bytesWritten += written.moved;
    if (written.failure == WriteFailure::Error) {
        return -1;
    }
    return static_cast<long>(written.moved);
}

int PosixPlatform::skip(Handle handle, std::uint32_t count) {
    const FaultDecision decision = countRequest(*state_, Operation::Seek);
    OpenFile* file = findFile(*state_, handle);
    if (file == nullptr || decision.fail) {
        return -1;
    }
    if (flushGathered(*file) != WriteFailure::None) {
        return -1;
    }
    // Enough bytes are buffered, so no system call is needed. An equal count is included: it
    // leaves the buffer used up and the descriptor where it should be.
    if (unreadBytes(*file) >= count) {
        file->readNext += count;
        return 0;
    }
    // Taken while the buffer still counts, since placeDescriptor empties it.
    const std::int64_t target = logicalPosition(*file) + count;
    if (placeDescriptor(*file, target)) {
        return 0;
    }
    if (errno != ESPIPE) {
        return -1;
    }
    // A pipe or a terminal cannot be positioned: the bytes are read and dropped.
    std::vector<std::uint8_t> discard(std::min<std::size_t>(count, kGatherBytes));
    // The dropped read-ahead already counts as skipped. With systemPosition 1000, 100 unread and a
    // count of 300, the target is 900 + 300 = 1200, and only 200 bytes are left to read.
    std::int64_t left = target - file->systemPosition;
    while (left > 0) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(discard.size())));
        const long got = readFromSystem(*file, discard.data(), piece);
        if (got <= 0) {
            // An end before the target is still success, in line with lseek, which accepts a
            // position past the end of a file.
            return got < 0 ? -1 : 0;
        }
        left -= got;
    }
    return 0;
}

// Worked out from the stored position and buffers, without a system call, and not counted as a
// request.
std::int64_t PosixPlatform::tell(Handle handle) {
    const OpenFile* file = findFile(*state_, handle);
    return file == nullptr ? -1 : logicalPosition(*file);
}

int PosixPlatform::seek(Handle handle, std::int64_t position) {
    const FaultDecision decision = countRequest(*state_, Operation::Seek);
    OpenFile* file = findFile(*state_, handle);
    if (file == nullptr || decision.fail || position < 0) {
        return -1;
    }
    if (flushGathered(*file) != WriteFailure::None) {
        return -1;
    }
    // The buffer also keeps bytes already taken, so a short step back can be served from it. With
    // systemPosition 5000 and 1000 bytes buffered it covers 4000 to 5000: a seek to 4200 sets
    // readNext to 200, and one to 5000 leaves nothing unread.
    const std::int64_t aheadStart =
        file->systemPosition - static_cast<std::int64_t>(file->readAhead.size());
    if (!file->readAhead.empty() && position >= aheadStart && position <= file->systemPosition) {
        file->readNext = static_cast<std::size_t>(position - aheadStart);
        return 0;
    }
    return placeDescriptor(*file, position) ? 0 : -1;
}

int PosixPlatform::close(Handle handle) {
    const FaultDecision decision = countRequest(*state_, Operation::Close);
    OpenFile* file = findFile(*state_, handle);
    if (file == nullptr) {
        return -1;
    }
    // A planned failure is handed on instead of returned at once, so that the gathered bytes are
    // still written and the descriptor is released.
    return closeFile(*state_, *file, decision.fail);
}

int PosixPlatform::remove(const std::string& name) {
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    if (!resolved.ok || !resolved.found || resolved.last.empty()) {
        return -1;
    }
    const std::string path = hostPath(*state_, resolved);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    // One matching record is enough. A file created and closed twice has two records: the older no
    // longer fits its size and change time, the newer does.
    const bool ours =
        std::any_of(state_->created.begin(), state_->created.end(),
                    [&](const FileIdentity& identity) { return sameIdentity(status, identity); });
    if (!ours) {
        return -1;
    }
    return unlink(path.c_str()) == 0 ? 0 : -1;
}

bool PosixPlatform::isSameFile(Handle handle, const std::string& name) {
    const OpenFile* file = findFile(*state_, handle);
    if (file == nullptr) {
        return false;
    }
    const ResolvedName resolved = resolveName(*state_, name, nullptr);
    if (!resolved.ok || !resolved.found) {
        return false;
    }
    struct stat open {};
    struct stat named {};
    if (fstat(file->fd, &open) != 0 || stat(hostPath(*state_, resolved).c_str(), &named) != 0) {
        return false;
    }
    // Comparing device and inode instead of names also recognises a file under another spelling or
    // a hard link.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::uint64_t PosixPlatform::largestFileSize() const {
    return state_->config.largestFileSize;
}

std::uint32_t PosixPlatform::largestFreeParagraphs() {
    return state_->config.largestFreeParagraphs;
}

bool PosixPlatform::allocate(std::vector<std::uint8_t>& block, std::size_t bytes) {
    // A planned failure leaves block as it was, while a real one empties it.
    if (countRequest(*state_, Operation::Allocate).fail) {
        return false;
    }
    try {
        // Replaces whatever the block held, so the program always starts with zeroed bytes.
        block.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        // The block the program asked for is not to be had: a failed allocation, as on the
        // system the programs were written for.
        block.clear();
        return false;
    }
    return true;
}

}  // namespace platform
