#pragma once
// Reads a VOC file block by block from a forward byte source: each block's header and fixed
// fields as a record (offset, type, length, and what the block holds), its sample bytes on
// request, and warnings about the file's structure. It decodes no samples and plays no loops;
// the player above it does that, with the loop support it offers. Each block type has its
// fixed size in one table and one small handler; a block's length field is taken where it is
// at least that size, the rest of the body passed over.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/voc.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/report/problems.h"

namespace sonconv {

/// How the samples of a sound block are coded.
enum class VocCoding : std::uint8_t {
    Pcm8,       // 8-bit unsigned PCM: pack method 0, codec 0
    Pcm16,      // 16-bit signed little-endian PCM: codec 4
    Alaw,       // G.711 A-law: codec 6
    Mulaw,      // G.711 mu-law: codec 7
    Adpcm4,     // the 4-bit ADPCM of WAVE format 0x0200: codec 0x0200
    Adpcm8To4,  // 8-bit samples packed as 4-bit ADPCM: pack method or codec 1
    Adpcm8To3,  // 8-bit samples packed as 2.6-bit ADPCM (three per byte): 2
    Adpcm8To2,  // 8-bit samples packed as 2-bit ADPCM: 3
    Unknown,
};

/// A short name of a coding for messages and listings: "pcm8", "pcm16", "alaw", "mulaw",
/// "adpcm4", "adpcm8-4", "adpcm8-2.6", "adpcm8-2", "unknown".
const char* vocCodingName(VocCoding coding);

/// Whether samples of `coding` decode to 8 bits (PCM8 and the three 8-bit ADPCMs).
bool decodesToEightBits(VocCoding coding);

/// What a sound block holds. A SoundContinue block carries the values of the block it
/// continues.
struct VocSound {
    VocCoding coding = VocCoding::Unknown;
    /// The NewSoundData `codec`, or the SoundData `packMethod`.
    std::uint16_t codecValue = 0;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    /// Bits of one stored sample as the block gives them (8 for a SoundData block).
    std::uint8_t bits = 0;
};

/// How a RepeatStart or RepeatEnd block takes part in a loop.
enum class VocLoopRole : std::uint8_t {
    None,
    Start,         // opens a loop
    End,           // closes the open loop
    NestedStart,   // a RepeatStart inside a loop: passed over, loops do not nest
    UnmatchedEnd,  // a RepeatEnd with no open loop: passed over
};

/// One block as read: always the offset, type and length; the other fields as the type says.
struct VocBlockRecord {
    std::uint64_t offset = 0;
    std::uint8_t type = 0;
    /// The u24 length field; 0 for a Terminator, which has none.
    std::uint32_t length = 0;
    /// Sample bytes of a sound block or text bytes; for block types 10 to 255 the whole body.
    /// For one of SoX's 16-bit blocks, once the block has been read to its end, this includes
    /// the 8 bytes that its length field leaves out, and `soxLengthCorrected` is set.
    std::uint64_t payloadBytes = 0;
    bool soxLengthCorrected = false;
    /// Bytes a sound block holds beyond its length field where the field wrapped (a multiple
    /// of 2^24, with SoX's 8 bytes for a 16-bit block): included in `payloadBytes`.
    std::uint64_t wrappedBytes = 0;

    /// SoundData, SoundContinue and NewSoundData.
    VocSound sound;
    /// Whether the sound can be decoded: a known coding, a rate and at least one channel.
    bool soundUsable = false;
    /// The first block of the file with an 8-bit ADPCM coding: its first byte is the raw
    /// reference sample that starts the decoder.
    bool startsPackedStream = false;

    /// SoundData and Silence: the 8-bit time constant; Extended: the 16-bit one.
    std::uint16_t timeConstant = 0;
    /// SoundData and Extended.
    std::uint8_t packMethod = 0;
    /// Extended: bit 0 set means stereo.
    std::uint8_t mode = 0;

    /// Silence: its length in periods of its own rate, and that rate.
    std::uint16_t silenceLength = 0;
    std::uint32_t silenceRate = 0;

    std::uint16_t markerValue = 0;

    /// Text: the bytes as they are, up to `kVocTextKept`, without the zero that ends the
    /// block; `textCut` when there were more.
    std::string text;
    bool textCut = false;

    /// RepeatStart: the body is played `repeatCount` + 1 times; 0xFFFF is endless.
    std::uint16_t repeatCount = 0;
    VocLoopRole loop = VocLoopRole::None;
};

/// The text of a Text block that a record keeps.
inline constexpr std::size_t kVocTextKept = 64 * 1024;
/// The repeat count of an endless loop.
inline constexpr std::uint16_t kVocEndlessLoop = 0xFFFF;

/// The file header and whether it passes the recognition test.
struct VocHeaderInfo {
    formats::VocFileHeader header;
    /// `version` + `versionCheck` is 0x1233 modulo 65536.
    bool versionCheckOk = false;
    /// At least the 26 header bytes were present.
    bool complete = false;
    /// Where the blocks start: the header's size field where it is at least 26 and lies within
    /// the file, else 26.
    std::uint64_t blocksStart = formats::kVocHeaderSize;
};

/// Frames that `bytes` sample bytes of `sound` decode to; the first block of an 8-bit ADPCM
/// stream gives one more for its reference byte.
std::uint64_t vocFrameCount(const VocSound& sound, std::uint64_t bytes, bool startsPackedStream);

class VocReader {
  public:
    /// Reads the 26-byte header from `source` and goes to where its size field says the blocks
    /// start. Warnings about the file go to `warnings`. The source and the sink must outlive
    /// the reader.
    VocReader(ByteSource& source, WarningSink& warnings);

    const VocHeaderInfo& header() const { return header_; }

    /// The next block, after passing over what is left of the one before; null after the
    /// Terminator or at the end of the file (with a warning). The record stays valid, and is
    /// completed by `settle`, until the next call.
    const VocBlockRecord* next();
    /// Passes over what is left of the current block, so that its record is final (SoX's
    /// correction included).
    void settle();

    /// Sample or text bytes of the current block not yet read.
    std::uint64_t payloadRemaining() const { return payloadRemaining_; }
    /// Up to `maximum` of the current block's remaining payload bytes; empty when none are
    /// left or the file ends (a cut is reported by the next `next()`).
    std::span<const std::uint8_t> readPayload(std::size_t maximum);

    /// Called at a RepeatStart that opens a loop: remembers the place after it, keeping up to
    /// `memoryLimit` bytes of the body when the input cannot seek.
    void beginLoop(std::size_t memoryLimit);
    /// Called at the RepeatEnd: goes back to the start of the body for another pass; false
    /// when the body cannot be played again (a pipe and a longer body).
    bool repeatLoop();
    /// Called after the last pass.
    void endLoop();
    /// Whether marker and text blocks still do something when a pass is played again (a cue
    /// point or text is kept): while one of the kinds the body holds does, a replayed pass
    /// goes to the markers and texts too; once none does, only to the blocks that play.
    void setEventsMatter(bool markers, bool text) {
        markersMatter_ = markers;
        textMatters_ = text;
    }

    /// Blocks of a loop body whose places a replayed pass goes to directly.
    static constexpr std::size_t kReplayTableSize = 4096;

    /// Offset of the next byte the reader will read.
    std::uint64_t position() const { return source_.position(); }
    /// The errno of a failed read, 0 when none failed.
    int readError() const { return source_.error(); }

    /// What a block type's handler takes: the record and the block's fixed fields.
    using Handler = void (VocReader::*)(VocBlockRecord& record,
                                        std::span<const std::uint8_t> fields);

  private:
    struct BlockKind;
    static const BlockKind& kindOf(std::uint8_t type);
    void readHeader();
    /// Records a warning, unless its block was read before in an earlier pass over a loop.
    void warn(Message kind, std::uint64_t offset, std::vector<std::string> detail);
    bool passOverRest();
    void checkSoxLength();
    void checkWrappedLength();
    std::optional<std::uint64_t> wrappedExtra(std::uint64_t statedEnd, std::uint64_t size);
    enum class Chain : std::uint8_t { ReachesEnd, Breaks, Unknown };
    Chain statedChain(std::uint64_t from, std::uint64_t size);
    bool readFixed(std::span<std::uint8_t> out);
    void warnAtEnd();
    std::size_t fieldsToRead(const VocBlockRecord& record, std::size_t fixedSize, bool fixedBlock);
    void describeSound(VocBlockRecord& record);
    bool replayed(std::uint64_t offset) const { return offset < replayedUntil_; }
    void noteForReplay(const VocBlockRecord& record);
    void goToNextPlace();

    void soundData(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void soundContinue(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void silence(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void marker(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void text(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void repeatStart(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void repeatEnd(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void extended(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void newSoundData(VocBlockRecord& record, std::span<const std::uint8_t> fields);
    void unknownType(VocBlockRecord& record, std::span<const std::uint8_t> fields);

    ByteSource& source_;
    WarningSink& warnings_;
    VocHeaderInfo header_;
    VocBlockRecord current_;
    bool ended_ = false;
    std::uint64_t payloadRemaining_ = 0;
    // Bytes after the payload that belong to the block and are passed over (the rest of a
    // fixed-size block whose length field is larger than its fields).
    std::uint64_t trailingBytes_ = 0;
    bool soxCheckDue_ = false;
    // The blocks after a sound block's stated end are walked once per file: when they reached
    // the end, every later block lies on that chain; when they did not, the block was read to
    // the end of the file, and no block follows it.
    bool chainWalked_ = false;
    bool cutReported_ = false;

    std::optional<VocSound> lastSound_;
    bool lastSoundUsable_ = false;
    std::optional<formats::ExtendedBody> pendingExtended_;
    bool packedStreamSeen_ = false;
    bool inLoop_ = false;
    std::uint64_t loopStartOffset_ = 0;
    // Blocks before this offset were read once already: a second pass over a loop body
    // warns about nothing again.
    std::uint64_t replayedUntil_ = 0;

    // Where the blocks of the loop body that play stand (sound, silence, Extended; the unknown
    // blocks and nested RepeatStart blocks left out), gathered on the first pass, so that a
    // pass played again costs what it plays rather than what the body holds. One route holds
    // the markers and texts too, for the passes on which they still matter. A route of more
    // blocks than the table holds is not kept: such a pass walks the body again.
    struct ReplayRoute {
        std::vector<std::uint64_t> places;
        bool overflowed = false;
        void add(std::uint64_t offset);
    };
    struct ReplayTable {
        ReplayRoute withEvents;
        ReplayRoute withoutEvents;
        bool hasMarkers = false;
        bool hasText = false;
        std::uint64_t endOffset = 0;
        bool gathering = false;
        bool complete = false;
    };
    ReplayTable replayTable_;
    // While a pass is played from the table: its route and the index of the next place.
    const ReplayRoute* route_ = nullptr;
    std::size_t nextPlace_ = 0;
    bool markersMatter_ = true;
    bool textMatters_ = true;
};

}  // namespace sonconv
