/*
 * Converts the contents of `cue `, LIST and `smpl` chunks into structs, and such structs back into
 * whole chunks. The chunk decoders check that the fixed part is present, bound the number of
 * records by the bytes at hand, and return what they could take together with warnings. The
 * encoders build the contents in one buffer and pass it to `appendChunk`, which adds the header
 * and the pad byte. Lists take two steps: the contents of a decoded entry go on to
 * `decodeCueLabel` or `zeroTerminatedText`, and `encodeCueLabel` and `encodeTextEntry` make the
 * items that `encodeListChunk` wraps. No state is kept between calls.
 */
#include "formats/wave_metadata.h"

#include <string>

#include "formats/bytes.h"

namespace formats {

namespace {

// Offsets inside one cue point record.
constexpr std::size_t kCueIdOffset = 0;
constexpr std::size_t kCuePositionOffset = 4;
constexpr std::size_t kCueChunkOffset = 8;
constexpr std::size_t kCueChunkStartOffset = 12;
constexpr std::size_t kCueBlockStartOffset = 16;
// The last field ends at 20 + 4 = 24, which is `kCuePointSize`; a record's subspan therefore holds
// all six fields.
constexpr std::size_t kCueSampleOffsetOffset = 20;

// Offsets inside the fixed part of a smpl chunk and inside one of its loops.
constexpr std::size_t kManufacturerOffset = 0;
constexpr std::size_t kProductOffset = 4;
constexpr std::size_t kSamplePeriodOffset = 8;
constexpr std::size_t kUnityNoteOffset = 12;
constexpr std::size_t kPitchFractionOffset = 16;
constexpr std::size_t kSmpteFormatOffset = 20;
constexpr std::size_t kSmpteOffsetOffset = 24;
constexpr std::size_t kLoopCountOffset = 28;
// Ends the fixed part at 32 + 4 = 36, `kSamplerFixedSize`, where the first loop begins.
constexpr std::size_t kSamplerDataOffset = 32;

constexpr std::size_t kLoopCuePointOffset = 0;
constexpr std::size_t kLoopTypeOffset = 4;
constexpr std::size_t kLoopStartOffset = 8;
constexpr std::size_t kLoopEndOffset = 12;
constexpr std::size_t kLoopFractionOffset = 16;
constexpr std::size_t kLoopPlayCountOffset = 20;

// `storeLe32` writes into bytes that already exist, so the value is formed in a local array before
// the vector grows by it.
void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    storeLe32(bytes, 0, value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendTag(std::vector<std::uint8_t>& out, const FourCc& tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

// Only 1 takes the singular: "1 byte", but "0 bytes" and "2 bytes".
std::string count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// `contents` must not view `out` itself, because growing `out` can move its storage while the
// bytes are still to be copied.
void appendChunk(std::vector<std::uint8_t>& out, const FourCc& tag,
                 std::span<const std::uint8_t> contents) {
    appendTag(out, tag);
    // The size field leaves out the pad byte: 5 bytes of contents store a size of 5 but add 8 + 5
    // + 1 = 14 bytes to `out`.
    appendLe32(out, static_cast<std::uint32_t>(contents.size()));
    out.insert(out.end(), contents.begin(), contents.end());
    if (contents.size() % 2 != 0) {
        out.push_back(0);
    }
}

// The stated count is only an upper limit; the number of points read is the least of that count,
// the whole records present and `kMaxCuePoints`. With 60 bytes and a count of 3, (60 - 4) / 24
// gives 2 records, so 2 points are returned with a warning.
Decoded<std::vector<CuePoint>> decodeCueChunk(std::span<const std::uint8_t> contents) {
    Decoded<std::vector<CuePoint>> result;
    if (contents.size() < kCueCountSize) {
        result.warnings.push_back("cue chunk of " + count(contents.size(), "byte", "bytes") +
                                  " holds no cue point count");
        return result;
    }
    const std::uint32_t claimed = loadLe32(contents, 0);
    // The size check above keeps this subtraction from wrapping, and the division drops a partial
    // record at the end.
    const std::size_t present = (contents.size() - kCueCountSize) / kCuePointSize;
    std::size_t taken = claimed < present ? claimed : present;
    // The two cases exclude each other: either points are missing, or bytes are left over. A count
    // of 1 in 60 bytes accounts for 4 + 24 = 28, so the remaining 32 are reported, even though
    // they would hold another whole record.
    if (claimed > present) {
        result.warnings.push_back("cue chunk claims " + count(claimed, "cue point", "cue points") +
                                  " and holds " + std::to_string(present));
    } else if (contents.size() != kCueCountSize + std::size_t{claimed} * kCuePointSize) {
        result.warnings.push_back("cue chunk of " + count(contents.size(), "byte", "bytes") +
                                  " for " + count(claimed, "cue point", "cue points") +
                                  ": the bytes after them are passed over");
    }
    // Tested separately from the count, so one chunk can give two warnings: a claim of 5000 with
    // 4500 present reports both the shortage and the cut to 4096.
    if (taken > kMaxCuePoints) {
        result.warnings.push_back("more than " + std::to_string(kMaxCuePoints) +
                                  " cue points: the others are left out");
        taken = kMaxCuePoints;
    }
    // Reserving after both limits are applied keeps a huge claimed count from asking for memory.
    result.value.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) {
        const std::span<const std::uint8_t> record =
            contents.subspan(kCueCountSize + i * kCuePointSize, kCuePointSize);
        CuePoint point;
        point.id = loadLe32(record, kCueIdOffset);
        point.position = loadLe32(record, kCuePositionOffset);
        point.chunk = loadTag(record, kCueChunkOffset);
        point.chunkStart = loadLe32(record, kCueChunkStartOffset);
        point.blockStart = loadLe32(record, kCueBlockStartOffset);
        point.sampleOffset = loadLe32(record, kCueSampleOffsetOffset);
        result.value.push_back(point);
    }
    return result;
}

// No limit is applied here: points past `kMaxCuePoints` are written, but `decodeCueChunk` would
// leave them out when reading them back.
std::vector<std::uint8_t> encodeCueChunk(std::span<const CuePoint> points) {
    std::vector<std::uint8_t> contents(kCueCountSize + points.size() * kCuePointSize);
    const std::span<std::uint8_t> bytes(contents);
    storeLe32(bytes, 0, static_cast<std::uint32_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::span<std::uint8_t> record =
            bytes.subspan(kCueCountSize + i * kCuePointSize, kCuePointSize);
        storeLe32(record, kCueIdOffset, points[i].id);
        storeLe32(record, kCuePositionOffset, points[i].position);
        storeTag(record, kCueChunkOffset, points[i].chunk);
        storeLe32(record, kCueChunkStartOffset, points[i].chunkStart);
        storeLe32(record, kCueBlockStartOffset, points[i].blockStart);
        storeLe32(record, kCueSampleOffsetOffset, points[i].sampleOffset);
    }
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kChunkHeaderSize + contents.size());
    appendChunk(chunk, kCueTag, contents);
    return chunk;
}

// Entries taken before a fault are kept, so a damaged list still gives its sound beginning. The
// list type is stored without being judged; the caller has to check it before interpreting the
// entries.
Decoded<ListChunk> decodeListChunk(std::span<const std::uint8_t> contents) {
    Decoded<ListChunk> result;
    if (contents.size() < kListTypeSize) {
        result.warnings.push_back("LIST chunk of " + count(contents.size(), "byte", "bytes") +
                                  " holds no list type");
        return result;
    }
    result.value.listType = loadTag(contents, 0);
    std::size_t offset = kListTypeSize;
    while (const std::optional<ChunkInBytes> entry = chunkAt(contents, offset)) {
        // A cut entry has no reliable successor, since the next offset would be derived from the
        // same size field; the walk therefore stops here.
        if (!entry->whole()) {
            result.warnings.push_back("LIST entry claims " +
                                      count(entry->header.size, "byte", "bytes") + " where " +
                                      std::to_string(entry->contents.size()) +
                                      " are left: it and the rest of the list are passed over");
            return result;
        }
        // Tested only once another whole entry has been found, so a list of exactly
        // `kMaxListEntries` entries gives no warning.
        if (result.value.entries.size() == kMaxListEntries) {
            result.warnings.push_back("LIST chunk of more than " + std::to_string(kMaxListEntries) +
                                      " entries: the others are left out");
            return result;
        }
        result.value.entries.push_back(ListEntry{entry->header.tag, entry->contents});
        // The last entry's pad byte may be missing when the writer did not count it.
        offset = nextChunkOffset(contents, *entry);
    }
    // `nextChunkOffset` stops at the end of the contents, so the subtraction below cannot wrap.
    // Contents of 17 bytes with one 5-byte entry (4 + 8 + 5) end at offset 17 without a warning,
    // although the pad byte would have been the 18th.
    if (offset != contents.size()) {
        result.warnings.push_back("LIST chunk ends with " +
                                  count(contents.size() - offset, "byte", "bytes") +
                                  " too few for an entry: passed over");
    }
    return result;
}

std::vector<std::uint8_t> encodeListChunk(const FourCc& listType, std::span<const ListItem> items) {
    std::vector<std::uint8_t> contents;
    appendTag(contents, listType);
    for (const ListItem& item : items) {
        // Each item is padded inside the list, and the pad counts towards the list's own size. A
        // 5-byte item takes 14 bytes, giving contents of 4 + 14 = 18 and a chunk of 26. The list
        // contents are thus even and need no pad of their own.
        appendChunk(contents, item.tag, item.contents);
    }
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kChunkHeaderSize + contents.size());
    appendChunk(chunk, kListTag, contents);
    return chunk;
}

// Text without a terminator is kept whole, and of two closing zeros one remains. This makes it the
// exact inverse of the zero that `encodeTextEntry` adds.
std::vector<std::uint8_t> zeroTerminatedText(std::span<const std::uint8_t> contents) {
    if (!contents.empty() && contents.back() == 0) {
        contents = contents.first(contents.size() - 1);
    }
    return std::vector<std::uint8_t>(contents.begin(), contents.end());
}

ListItem encodeTextEntry(const FourCc& tag, std::span<const std::uint8_t> text) {
    ListItem item{tag, std::vector<std::uint8_t>(text.begin(), text.end())};
    item.contents.push_back(0);
    return item;
}

// Exactly 4 bytes are a valid label with empty text. The ID is not matched against any cue points
// here.
Decoded<CueLabel> decodeCueLabel(std::span<const std::uint8_t> contents) {
    Decoded<CueLabel> result;
    if (contents.size() < kLabelIdSize) {
        result.warnings.push_back("label of " + count(contents.size(), "byte", "bytes") +
                                  " names no cue point");
        return result;
    }
    result.value.cueId = loadLe32(contents, 0);
    result.value.text = zeroTerminatedText(contents.subspan(kLabelIdSize));
    return result;
}

// The pad byte is left to `encodeListChunk`. The text "Loop" gives 4 + 4 + 1 = 9 bytes, and the
// entry's size field must say 9, not 10.
ListItem encodeCueLabel(const CueLabel& label) {
    ListItem item{kLablTag, {}};
    appendLe32(item.contents, label.cueId);
    item.contents.insert(item.contents.end(), label.text.begin(), label.text.end());
    item.contents.push_back(0);
    return item;
}

Decoded<SamplerChunk> decodeSamplerChunk(std::span<const std::uint8_t> contents) {
    Decoded<SamplerChunk> result;
    if (contents.size() < kSamplerFixedSize) {
        result.warnings.push_back("smpl chunk of " + count(contents.size(), "byte", "bytes") +
                                  " is shorter than its fixed part of 36: no loop taken");
        return result;
    }
    SamplerChunk& sampler = result.value;
    sampler.manufacturer = loadLe32(contents, kManufacturerOffset);
    sampler.product = loadLe32(contents, kProductOffset);
    sampler.samplePeriod = loadLe32(contents, kSamplePeriodOffset);
    sampler.midiUnityNote = loadLe32(contents, kUnityNoteOffset);
    sampler.midiPitchFraction = loadLe32(contents, kPitchFractionOffset);
    sampler.smpteFormat = loadLe32(contents, kSmpteFormatOffset);
    sampler.smpteOffset = loadLe32(contents, kSmpteOffsetOffset);
    sampler.samplerDataSize = loadLe32(contents, kSamplerDataOffset);
    const std::uint32_t claimed = loadLe32(contents, kLoopCountOffset);
    // Loops are bounded as cue points are: 84 bytes hold (84 - 36) / 24 = 2. Bytes after the loops
    // bring no warning, because maker-specific data may stand there.
    const std::size_t present = (contents.size() - kSamplerFixedSize) / kSampleLoopSize;
    std::size_t taken = claimed < present ? claimed : present;
    if (claimed > present) {
        result.warnings.push_back("smpl chunk claims " + count(claimed, "loop", "loops") +
                                  " and holds " + std::to_string(present));
    }
    if (taken > kMaxSampleLoops) {
        result.warnings.push_back("more than " + std::to_string(kMaxSampleLoops) +
                                  " loops: the others are left out");
        taken = kMaxSampleLoops;
    }
    sampler.loops.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) {
        const std::span<const std::uint8_t> record =
            contents.subspan(kSamplerFixedSize + i * kSampleLoopSize, kSampleLoopSize);
        SampleLoop loop;
        loop.cuePointId = loadLe32(record, kLoopCuePointOffset);
        loop.type = loadLe32(record, kLoopTypeOffset);
        loop.start = loadLe32(record, kLoopStartOffset);
        loop.end = loadLe32(record, kLoopEndOffset);
        loop.fraction = loadLe32(record, kLoopFractionOffset);
        loop.playCount = loadLe32(record, kLoopPlayCountOffset);
        sampler.loops.push_back(loop);
    }
    return result;
}

std::vector<std::uint8_t> encodeSamplerChunk(const SamplerChunk& sampler) {
    std::vector<std::uint8_t> contents(kSamplerFixedSize + sampler.loops.size() * kSampleLoopSize);
    const std::span<std::uint8_t> bytes(contents);
    storeLe32(bytes, kManufacturerOffset, sampler.manufacturer);
    storeLe32(bytes, kProductOffset, sampler.product);
    storeLe32(bytes, kSamplePeriodOffset, sampler.samplePeriod);
    storeLe32(bytes, kUnityNoteOffset, sampler.midiUnityNote);
    storeLe32(bytes, kPitchFractionOffset, sampler.midiPitchFraction);
    storeLe32(bytes, kSmpteFormatOffset, sampler.smpteFormat);
    storeLe32(bytes, kSmpteOffsetOffset, sampler.smpteOffset);
    storeLe32(bytes, kLoopCountOffset, static_cast<std::uint32_t>(sampler.loops.size()));
    // The decoder does not keep the maker-specific bytes, so copying `samplerDataSize` from a
    // decoded chunk would announce data that does not follow the loops.
    storeLe32(bytes, kSamplerDataOffset, 0);
    for (std::size_t i = 0; i < sampler.loops.size(); ++i) {
        const std::span<std::uint8_t> record =
            bytes.subspan(kSamplerFixedSize + i * kSampleLoopSize, kSampleLoopSize);
        const SampleLoop& loop = sampler.loops[i];
        storeLe32(record, kLoopCuePointOffset, loop.cuePointId);
        storeLe32(record, kLoopTypeOffset, loop.type);
        storeLe32(record, kLoopStartOffset, loop.start);
        storeLe32(record, kLoopEndOffset, loop.end);
        storeLe32(record, kLoopFractionOffset, loop.fraction);
        storeLe32(record, kLoopPlayCountOffset, loop.playCount);
    }
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kChunkHeaderSize + contents.size());
    appendChunk(chunk, kSmplTag, contents);
    return chunk;
}

// Adding half the rate before dividing rounds to nearest: 44100 gives 22676, where plain division
// would give 22675. The largest result, 1,000,000,000 at a rate of 1, fits a u32; rates above
// 2,000,000,000 round down to 0.
std::uint32_t samplePeriodFor(std::uint32_t rate) {
    if (rate == 0) {
        return 0;
    }
    constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
    return static_cast<std::uint32_t>((kNanosecondsPerSecond + rate / 2) / rate);
}

}  // namespace formats
