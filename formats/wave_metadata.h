#pragma once
// The RIFF metadata chunks that carry positions, labels, a comment and loops in a WAVE file:
// `cue ` (cue points), `LIST` of type `adtl` (with `labl` labels) or `INFO` (with `ICMT` and
// other text entries), and `smpl` (sampler loops). Pure encoders and decoders over byte
// buffers, no I/O. The decoders take the contents of one chunk as they are in memory and never
// trust a count or a size inside them further than those bytes reach; what they could not
// take is said in their warnings.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/wave.h"

namespace formats {

inline constexpr FourCc kCueTag{'c', 'u', 'e', ' '};
inline constexpr FourCc kListTag{'L', 'I', 'S', 'T'};
inline constexpr FourCc kAdtlTag{'a', 'd', 't', 'l'};
inline constexpr FourCc kLablTag{'l', 'a', 'b', 'l'};
inline constexpr FourCc kInfoTag{'I', 'N', 'F', 'O'};
inline constexpr FourCc kIcmtTag{'I', 'C', 'M', 'T'};
inline constexpr FourCc kSmplTag{'s', 'm', 'p', 'l'};

// The bounds keep a conversion within its few MiB of memory whatever a file claims: a chunk,
// what is decoded from it and what is encoded from the same number of points are held at once.
/// The largest metadata chunk a reader takes into memory; a larger one is passed over.
inline constexpr std::uint32_t kMaxMetadataChunkSize = 256 * 1024;
/// The most cue points, and the most entries of one LIST chunk, that a decoder keeps.
inline constexpr std::size_t kMaxCuePoints = 4096;
inline constexpr std::size_t kMaxListEntries = kMaxCuePoints;
/// The most sampler loops a decoder keeps.
inline constexpr std::size_t kMaxSampleLoops = 256;

inline constexpr std::size_t kCueCountSize = 4;
inline constexpr std::size_t kCuePointSize = 24;
inline constexpr std::size_t kListTypeSize = 4;
inline constexpr std::size_t kLabelIdSize = 4;
inline constexpr std::size_t kSamplerFixedSize = 36;
inline constexpr std::size_t kSampleLoopSize = 24;
inline constexpr std::uint32_t kLoopForward = 0;
inline constexpr std::uint32_t kMidiMiddleC = 60;

/// A decoded value and what the decoder had to leave out or found wrong, one sentence each.
template <typename T>
struct Decoded {
    T value{};
    std::vector<std::string> warnings;
};

/// One cue point of a `cue ` chunk, fields in file order. `sampleOffset` is the frame the
/// point marks in the data chunk named by `chunk`; `position` is the same frame as counted
/// through a playlist, which equals `sampleOffset` when there is none.
struct CuePoint {
    std::uint32_t id = 0;
    std::uint32_t position = 0;
    FourCc chunk = kDataTag;
    std::uint32_t chunkStart = 0;
    std::uint32_t blockStart = 0;
    std::uint32_t sampleOffset = 0;
};

/// Decodes the contents of a `cue ` chunk. A count that claims more points than the bytes
/// hold, bytes left after the counted points, and points past `kMaxCuePoints` are warnings.
Decoded<std::vector<CuePoint>> decodeCueChunk(std::span<const std::uint8_t> contents);

/// The whole `cue ` chunk (header and contents) for `points`, in their order.
std::vector<std::uint8_t> encodeCueChunk(std::span<const CuePoint> points);

/// One subchunk of a LIST chunk. `contents` views the buffer given to `decodeListChunk`.
struct ListEntry {
    FourCc tag{};
    std::span<const std::uint8_t> contents;
};

struct ListChunk {
    FourCc listType{};
    std::vector<ListEntry> entries;
};

/// Decodes the contents of a LIST chunk: its list type and the subchunks after it, each
/// followed by its pad byte when odd. A subchunk that claims more bytes than are left ends the
/// walk with a warning and is not taken; a pad byte missing at the very end is not a fault.
Decoded<ListChunk> decodeListChunk(std::span<const std::uint8_t> contents);

/// An entry to encode into a LIST chunk.
struct ListItem {
    FourCc tag{};
    std::vector<std::uint8_t> contents;
};

/// The whole LIST chunk (header, list type, subchunks with their pad bytes).
std::vector<std::uint8_t> encodeListChunk(const FourCc& listType, std::span<const ListItem> items);

/// A `labl` or `note` entry of an `adtl` list: the cue point it names and its text, without
/// the terminating zero byte.
struct CueLabel {
    std::uint32_t cueId = 0;
    std::vector<std::uint8_t> text;
};

/// Decodes the contents of a `labl` entry; contents shorter than the cue ID are a warning and
/// give ID 0 with no text.
Decoded<CueLabel> decodeCueLabel(std::span<const std::uint8_t> contents);

/// The `labl` entry for `label`, its text followed by one zero byte.
ListItem encodeCueLabel(const CueLabel& label);

/// The text of a zero-terminated string entry (`ICMT` and the other INFO entries): the bytes
/// without the one zero byte that ends them, every other byte kept as it is.
std::vector<std::uint8_t> zeroTerminatedText(std::span<const std::uint8_t> contents);

/// The INFO entry `tag` holding `text` and one zero byte.
ListItem encodeTextEntry(const FourCc& tag, std::span<const std::uint8_t> text);

/// One loop of a `smpl` chunk; `start` and `end` are frames, `end` the last frame of the loop.
/// A `playCount` of 0 loops without end.
struct SampleLoop {
    std::uint32_t cuePointId = 0;
    std::uint32_t type = kLoopForward;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t fraction = 0;
    std::uint32_t playCount = 0;
};

/// The contents of a `smpl` chunk. `samplerDataSize` counts the bytes of maker-specific data
/// after the loops; the decoder passes over them and the encoder writes none.
struct SamplerChunk {
    std::uint32_t manufacturer = 0;
    std::uint32_t product = 0;
    std::uint32_t samplePeriod = 0;  // nanoseconds per frame
    std::uint32_t midiUnityNote = kMidiMiddleC;
    std::uint32_t midiPitchFraction = 0;
    std::uint32_t smpteFormat = 0;
    std::uint32_t smpteOffset = 0;
    std::uint32_t samplerDataSize = 0;
    std::vector<SampleLoop> loops;
};

/// Decodes the contents of a `smpl` chunk. Contents shorter than the fixed part give no loops
/// and a warning; a loop count past what the bytes hold, or past `kMaxSampleLoops`, is a
/// warning and only the loops present are taken.
Decoded<SamplerChunk> decodeSamplerChunk(std::span<const std::uint8_t> contents);

/// The whole `smpl` chunk for `sampler`, with `samplerDataSize` written as 0.
std::vector<std::uint8_t> encodeSamplerChunk(const SamplerChunk& sampler);

/// Nanoseconds per frame at `rate`, rounded to nearest; 0 for a rate of 0.
std::uint32_t samplePeriodFor(std::uint32_t rate);

/// Appends the chunk `tag` with `contents` to `out`: header, contents, and a zero pad byte when
/// the contents are odd in size. The contents must be shorter than 4 GiB.
void appendChunk(std::vector<std::uint8_t>& out, const FourCc& tag,
                 std::span<const std::uint8_t> contents);

}  // namespace formats
