#include "sonconv/io/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sonconv {

namespace {

constexpr std::size_t kFillAfterSkip = 4096;

}  // namespace

ByteSource ByteSource::fromStorage(storage::Storage& storage, storage::Handle handle,
                                   std::size_t bufferSize) {
    ByteSource source;
    source.storage_ = &storage;
    source.handle_ = handle;
    source.buffer_.resize(std::max<std::size_t>(bufferSize, 64));
    source.bufferSize_ = source.buffer_.size();
    const storage::EntryStatus status = storage.status(handle);
    if (status.kind == storage::EntryKind::Regular) {
        const std::int64_t start = storage.tell(handle);
        if (start >= 0) {
            // Offsets count from where the descriptor stood, so that an input handed over
            // part-way through a file reads as if it began there.
            source.base_ = static_cast<std::uint64_t>(start);
            source.canSeek_ = true;
            const auto fileSize = static_cast<std::uint64_t>(status.size);
            source.size_ = fileSize > source.base_ ? fileSize - source.base_ : 0;
        }
    } else if (status.special == storage::SpecialKind::Fifo) {
        // A writer that can run a megabyte ahead hands the bytes over in a few large reads
        // instead of one per 64 KiB; a pipe that keeps its size reads as well, only slower.
        storage.growPipe(handle);
    }
    return source;
}

ByteSource ByteSource::fromMemory(std::span<const std::uint8_t> bytes) {
    ByteSource source;
    source.buffer_.assign(bytes.begin(), bytes.end());
    source.end_ = source.buffer_.size();
    source.size_ = source.buffer_.size();
    source.canSeek_ = true;
    source.atEnd_ = true;
    return source;
}

bool ByteSource::fill() {
    if (!fromFile() || (atEnd_ && !spillReading_) || error_ != 0) {
        return false;
    }
    if (begin_ > 0) {
        keepRecordingApart();
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        if (replaying_) {
            replayEnd_ = replayEnd_ > begin_ ? replayEnd_ - begin_ : 0;
        }
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) {
        return true;
    }
    const std::size_t room = std::min(buffer_.size() - end_, fillLimit_);
    fillLimit_ = fillLimit_ >= bufferSize_ ? SIZE_MAX : 2 * fillLimit_;
    const long got = readInput(std::span(buffer_).subspan(end_, room));
    if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        return true;
    }
    if (got == 0) {
        atEnd_ = true;
    } else {
        error_ = storage_->lastError() != 0 ? storage_->lastError() : EIO;
    }
    return false;
}

long ByteSource::readInput(std::span<std::uint8_t> into) {
    if (spillReading_) {
        const long got = storage_->read(spill_, into);
        if (got != 0) {
            return got;
        }
        spillReading_ = false;
        if (!recording_) {
            closeSpill();
        }
        if (atEnd_) {
            return 0;
        }
    }
    const long got = storage_->read(handle_, into);
    if (got > 0 && spill_ != storage::kNoHandle && recording_) {
        appendSpill(into.first(static_cast<std::size_t>(got)));
    }
    return got;
}

bool ByteSource::startSpill() {
    if (spillDirectory_.empty() || spill_ != storage::kNoHandle) {
        return false;
    }
    const storage::DirectoryHandle directory =
        storage_->openDirectory(storage::kNoDirectory, spillDirectory_);
    if (directory == storage::kNoDirectory) {
        return false;
    }
    const auto made = storage_->createTemporary(directory, "sonconv-loop", ".");
    if (made) {
        // Without a name the file goes with its handle, also when a signal ends the run.
        storage_->remove(directory, made->name);
        spill_ = made->handle;
    }
    storage_->closeDirectory(directory);
    if (!made) {
        return false;
    }
    spilled_ = 0;
    appendSpill(recorded_);
    appendSpill(std::span(buffer_).subspan(begin_, end_ - begin_));
    recorded_ = {};
    return spill_ != storage::kNoHandle;
}

void ByteSource::appendSpill(std::span<const std::uint8_t> bytes) {
    if (spill_ == storage::kNoHandle) {
        return;
    }
    if (spilled_ + bytes.size() > kSpillLimit ||
        storage_->write(spill_, bytes) != static_cast<long>(bytes.size())) {
        storage_->close(spill_);
        spill_ = storage::kNoHandle;
        spillReading_ = false;
        recordingOverflowed_ = true;
        return;
    }
    spilled_ += bytes.size();
}

void ByteSource::closeSpill() {
    if (spill_ == storage::kNoHandle) {
        return;
    }
    // The last pass stopped inside the file: what follows the body there was read ahead of it
    // once and is not in the input any more.
    while (spillReading_) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        buffer_.resize(std::max(buffer_.size(), end_ + bufferSize_));
        const long got = storage_->read(spill_, std::span(buffer_).subspan(end_));
        if (got <= 0) {
            if (got < 0) {
                error_ = storage_->lastError() != 0 ? storage_->lastError() : EIO;
            }
            spillReading_ = false;
        } else {
            end_ += static_cast<std::size_t>(got);
        }
    }
    buffer_.resize(std::max(end_, bufferSize_));
    storage_->close(spill_);
    spill_ = storage::kNoHandle;
}

bool ByteSource::seekTo(std::uint64_t offset) {
    if (storage_->seek(handle_, static_cast<std::int64_t>(base_ + offset),
                       storage::SeekOrigin::Start) != 0) {
        error_ = storage_->lastError() != 0 ? storage_->lastError() : EIO;
        return false;
    }
    return true;
}

void ByteSource::keepRecordingApart() {
    if (!recordingInBuffer_) {
        return;
    }
    recordingInBuffer_ = false;
    recorded_.assign(buffer_.begin(), buffer_.begin() + static_cast<long>(recordedLength_));
    replayEnd_ = recordedLength_;
}

void ByteSource::consume(std::size_t count) {
    if (recordingInBuffer_) {
        // The bytes past the recorded ones follow them in the buffer: the recording grows.
        recordedLength_ = std::max(recordedLength_, begin_ + count);
        replayEnd_ = recordedLength_;
        if (recordedLength_ > recordingLimit_) {
            recordingInBuffer_ = false;
            recordingOverflowed_ = true;
        }
    } else if (recording_ && !canSeek_ && !recordingOverflowed_) {
        // During a playback only the bytes past the recorded ones are new.
        const std::size_t from = replaying_ ? std::max(begin_, replayEnd_) : begin_;
        const std::size_t to = begin_ + count;
        if (to > from && spill_ == storage::kNoHandle) {
            if (recorded_.size() + (to - from) > recordingLimit_) {
                // Past the limit in memory the recording and the bytes read ahead (from
                // `begin_` on, these among them) go on in a temporary file.
                if (replaying_ || !startSpill()) {
                    recordingOverflowed_ = true;
                    recorded_ = {};
                }
            } else {
                recorded_.insert(recorded_.end(), buffer_.begin() + static_cast<long>(from),
                                 buffer_.begin() + static_cast<long>(to));
            }
        }
    }
    begin_ += count;
    position_ += count;
    if (replaying_ && begin_ > replayEnd_) {
        replaying_ = false;
    }
}

std::span<const std::uint8_t> ByteSource::peek(std::size_t maximum) {
    maximum = std::min(maximum, buffer_.size());
    while (end_ - begin_ < maximum && fromFile()) {
        const std::size_t held = end_ - begin_;
        // A fill moves the held bytes to the front to make room, and then reads.
        if (!fill() && end_ - begin_ == held) {
            break;
        }
    }
    return std::span(buffer_).subspan(begin_, std::min(maximum, end_ - begin_));
}

std::span<const std::uint8_t> ByteSource::readView(std::size_t maximum) {
    if (begin_ == end_) {
        keepRecordingApart();
        begin_ = end_ = 0;
        if (replaying_) {
            replaying_ = false;
        }
        if (!buffer_.empty() && fromFile() && buffer_.size() > bufferSize_ && !replaying_) {
            buffer_.resize(bufferSize_);
            buffer_.shrink_to_fit();
        }
        if (!fill()) {
            return {};
        }
    }
    const std::size_t count = std::min(maximum, end_ - begin_);
    const auto view = std::span<const std::uint8_t>(buffer_).subspan(begin_, count);
    consume(count);
    return view;
}

std::size_t ByteSource::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const auto view = readView(out.size() - done);
        if (view.empty()) {
            break;
        }
        std::copy(view.begin(), view.end(), out.begin() + static_cast<long>(done));
        done += view.size();
    }
    return done;
}

std::uint64_t ByteSource::skip(std::uint64_t count) {
    const std::size_t buffered = end_ - begin_;
    if (count <= buffered || !canSeek_ || !fromFile()) {
        if (!fromFile()) {
            count = std::min<std::uint64_t>(count, buffered);
            begin_ += static_cast<std::size_t>(count);
            position_ += count;
            return count;
        }
        std::uint64_t done = 0;
        while (done < count) {
            const auto view =
                readView(static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1u << 30)));
            if (view.empty()) {
                break;
            }
            done += view.size();
        }
        return done;
    }
    std::uint64_t target = position_ + count;
    if (size_ && target > *size_) {
        target = *size_;
    }
    if (!seekTo(target)) {
        return 0;
    }
    const std::uint64_t done = target - position_;
    // Past a body longer than the buffer the next bytes are likely a block header: a small
    // read first. Blocks shorter than that are read through, as their bytes share pages.
    fillLimit_ = done - buffered >= bufferSize_ ? kFillAfterSkip : SIZE_MAX;
    begin_ = end_ = 0;
    position_ = target;
    atEnd_ = false;
    return done;
}

std::size_t ByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!canSeek_ || !size_ || offset >= *size_ || error_ != 0) {
        return 0;
    }
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), *size_ - offset));
    if (!fromFile()) {
        // A source in memory holds every byte, each at its own offset.
        std::copy_n(buffer_.begin() + static_cast<long>(offset), wanted, out.begin());
        return wanted;
    }
    const std::int64_t resume = storage_->tell(handle_);
    if (resume < 0 || !seekTo(offset)) {
        return 0;
    }
    std::size_t got = 0;
    while (got < wanted) {
        const long n = storage_->read(handle_, out.subspan(got, wanted - got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // The buffer's bytes stay as they were; the file goes back to where they end.
    if (storage_->seek(handle_, resume, storage::SeekOrigin::Start) != 0) {
        error_ = storage_->lastError() != 0 ? storage_->lastError() : EIO;
    }
    return got;
}

void ByteSource::startRecording(std::size_t limit) {
    closeSpill();
    recording_ = true;
    recordingOverflowed_ = false;
    recordingLimit_ = limit;
    recordingStart_ = position_;
    recorded_.clear();
    recordingInBuffer_ = false;
    // Room for the whole body and the bytes read ahead of it, which the replay puts after it:
    // grown by doubling, a body of 1 MiB would be copied, both copies held at once.
    if (!canSeek_) {
        recorded_.reserve(limit + bufferSize_);
    }
}

bool ByteSource::replaySeekable() {
    if (!fromFile()) {
        // Memory holds the whole input; a read at its end may have emptied the view.
        begin_ = static_cast<std::size_t>(recordingStart_);
        end_ = buffer_.size();
        position_ = recordingStart_;
        return true;
    }
    // A body that the buffer still holds is read again from the buffer: a loop of tiny
    // passes would otherwise seek and read the buffer anew on every pass.
    const std::uint64_t bufferStart = position_ - begin_;
    if (recordingStart_ >= bufferStart) {
        begin_ = static_cast<std::size_t>(recordingStart_ - bufferStart);
        position_ = recordingStart_;
        return true;
    }
    if (!seekTo(recordingStart_)) {
        return false;
    }
    begin_ = end_ = 0;
    position_ = recordingStart_;
    atEnd_ = false;
    return true;
}

bool ByteSource::replay() {
    if (!recording_) {
        return false;
    }
    if (canSeek_) {
        return replaySeekable();
    }
    if (recordingOverflowed_) {
        return false;
    }
    if (spill_ != storage::kNoHandle) {
        if (storage_->seek(spill_, 0, storage::SeekOrigin::Start) != 0) {
            return false;
        }
        begin_ = end_ = 0;
        spillReading_ = true;
        position_ = recordingStart_;
        return true;
    }
    if (recordingInBuffer_) {
        begin_ = 0;
        replayEnd_ = recordedLength_;
        replaying_ = true;
        position_ = recordingStart_;
        return true;
    }
    // The recorded bytes go in front of the bytes already read ahead, and the recording is
    // the buffer's front from here on.
    const std::size_t length = recorded_.size();
    recorded_.insert(recorded_.end(), buffer_.begin() + static_cast<long>(begin_),
                     buffer_.begin() + static_cast<long>(end_));
    buffer_.swap(recorded_);
    end_ = buffer_.size();
    buffer_.resize(std::max(buffer_.size(), bufferSize_));
    recorded_ = {};
    begin_ = 0;
    recordedLength_ = length;
    replayEnd_ = length;
    recordingInBuffer_ = true;
    replaying_ = true;
    position_ = recordingStart_;
    return true;
}

void ByteSource::stopRecording() {
    closeSpill();
    recordingInBuffer_ = false;
    recording_ = false;
    recordingOverflowed_ = false;
    recorded_ = {};
}

}  // namespace sonconv
