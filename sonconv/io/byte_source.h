#pragma once
// A forward byte source over an open file of the storage or a block of memory: buffered reads,
// views into the buffer for copies without a second copy, skips that seek where the input can seek
// and read over where it cannot, and a recording of consumed bytes that can be played back,
// so that a loop of a VOC file read from a pipe can be played more than once: in memory up to
// a limit, and past it in a temporary file without a name, when a directory for one is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "storage/storage.h"

namespace sonconv {

class ByteSource {
  public:
    /// The default buffer: large reads keep the system calls few.
    static constexpr std::size_t kDefaultBufferSize = 256 * 1024;

    /// Reads from `handle` of `storage`, which stays open and belongs to the caller. A regular
    /// file can seek and has a known size; a pipe, a terminal or a socket has neither.
    static ByteSource fromStorage(storage::Storage& storage, storage::Handle handle,
                                  std::size_t bufferSize = kDefaultBufferSize);
    /// Reads a copy of `bytes`; it can seek and its size is known.
    static ByteSource fromMemory(std::span<const std::uint8_t> bytes);

    /// Offset of the next byte from the start of the input.
    std::uint64_t position() const { return position_; }
    /// The input's size, when the input is a regular file or memory.
    std::optional<std::uint64_t> size() const { return size_; }
    bool canSeek() const { return canSeek_; }
    /// The error number of the first failed read or seek, 0 while none failed. A failed source
    /// behaves as one at its end.
    int error() const { return error_; }

    /// Up to `maximum` bytes at the position, without consuming them: fewer only at the end
    /// of the input. `maximum` is capped at the buffer's size.
    std::span<const std::uint8_t> peek(std::size_t maximum);
    /// Consumes and returns up to `maximum` bytes held in the buffer, refilling it first when
    /// it is empty; empty only at the end of the input. The view lasts until the next call.
    std::span<const std::uint8_t> readView(std::size_t maximum);
    /// Fills `out` as far as the input goes; returns the number of bytes read.
    std::size_t read(std::span<std::uint8_t> out);
    /// Moves `count` bytes forward; returns the number passed over, less only at the end.
    std::uint64_t skip(std::uint64_t count);
    /// Fills `out` with the bytes at `offset` of a source that can seek, as far as the input
    /// goes, without moving the position; returns the number read (0 for a source that cannot
    /// seek, and fewer when a read or seek fails).
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out);

    /// Starts keeping every byte consumed from here on, up to `limit` bytes, so that
    /// `replay` can go back here. A source that can seek keeps nothing and seeks instead.
    void startRecording(std::size_t limit);
    /// Whether the recording still holds every byte since `startRecording`.
    bool recordingComplete() const { return canSeek_ || !recordingOverflowed_; }
    /// Goes back to where `startRecording` was called; false when that cannot be done (the
    /// recording overflowed, or the seek failed). The recording stays for another replay.
    bool replay();
    /// Ends the recording and frees what it held.
    void stopRecording();

    /// The most a recording keeps in a temporary file.
    static constexpr std::uint64_t kSpillLimit = std::uint64_t{4} << 30;
    /// Lets a recording on a source that cannot seek go on, past its limit in memory, in a
    /// temporary file made in the host directory `directory` and removed at once (so nothing
    /// stays behind, however the program ends), up to `kSpillLimit` bytes. Without it, or
    /// when the file cannot be made or written, the recording overflows at its limit.
    void allowSpill(std::string directory) { spillDirectory_ = std::move(directory); }

  private:
    ByteSource() = default;
    bool fill();
    void consume(std::size_t count);
    /// Places the file at `offset` from the start of the input: false (with the error kept)
    /// when the storage refuses.
    bool seekTo(std::uint64_t offset);
    /// `replay` on a source that can seek: from the buffer when it still holds the start.
    bool replaySeekable();
    /// Copies a recording held at the front of the buffer into a vector of its own.
    void keepRecordingApart();
    /// Reads the next bytes of the input: from the temporary file while a replay reads it,
    /// then from the file, whose bytes the temporary file then keeps too.
    long readInput(std::span<std::uint8_t> into);
    /// Moves the recording and the bytes read ahead into a new temporary file: false when
    /// none can be made or written.
    bool startSpill();
    /// Adds bytes read from the file to the temporary file; past its limit, or when a write
    /// fails, the recording overflows.
    void appendSpill(std::span<const std::uint8_t> bytes);
    /// Closes the temporary file, taking the bytes of it not yet read into the buffer first.
    void closeSpill();

    /// Whether the bytes come from a file of the storage (else they are all in the buffer).
    bool fromFile() const { return storage_ != nullptr; }

    storage::Storage* storage_ = nullptr;
    storage::Handle handle_ = storage::kNoHandle;
    std::uint64_t base_ = 0;
    std::size_t bufferSize_ = kDefaultBufferSize;
    // The most the next fill asks for: a page after a skip that sought past a buffer's worth
    // of bytes, doubled by every fill after it, so that a walk from block header to block
    // header reads the headers and not the long bodies it passes over.
    std::size_t fillLimit_ = SIZE_MAX;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> size_;
    bool canSeek_ = false;
    bool atEnd_ = false;
    int error_ = 0;

    bool recording_ = false;
    bool recordingOverflowed_ = false;
    std::size_t recordingLimit_ = 0;
    std::uint64_t recordingStart_ = 0;
    std::vector<std::uint8_t> recorded_;
    // While a recording is played back, the buffer holds the recorded bytes followed by the
    // bytes that had been read ahead; `replayEnd_` is where the recorded ones end.
    bool replaying_ = false;
    std::size_t replayEnd_ = 0;
    // After the first replay the recording is the front of the buffer, bytes 0 to
    // `recordedLength_`, instead of a copy of its own; it is copied apart only when the buffer
    // must move its bytes (a read past everything held), so that a loop body of 1 MiB costs
    // its megabyte once, and a loop played 65,535 times allocates nothing per pass.
    bool recordingInBuffer_ = false;
    std::size_t recordedLength_ = 0;
    // A recording past its limit in memory: the temporary file holds every byte read from the
    // file since `recordingStart_` (the ones read ahead too), `spilled_` of them, and a replay
    // reads it from its start before reading the file on.
    std::string spillDirectory_;
    storage::Handle spill_ = storage::kNoHandle;
    std::uint64_t spilled_ = 0;
    bool spillReading_ = false;
};

}  // namespace sonconv
