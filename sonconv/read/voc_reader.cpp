/*
 * Walks a VOC file from its header to its end, turning each block into one reused record and
 * leaving sample bytes in the source until they are asked for. A call to next() finishes the block
 * before, reads type and length, looks up the type's fixed size and handler in one table, and lets
 * the handler fill the record. The counters for unread payload and trailing bytes link next(),
 * readPayload() and settle(), so a caller may read all, some or none of a block. Length fields
 * known to come out too small are corrected against the file's real end. For loops, the first pass
 * gathers block offsets, and later passes jump from one to the next.
 */
#include "sonconv/read/voc_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "formats/bytes.h"

namespace sonconv {

namespace {

using formats::VocBlockType;

constexpr std::uint64_t kSoxShortfall = formats::kSoxSixteenBitShortfall;

// The span of a 24-bit length field: a longer block's field says its length modulo this.
constexpr std::uint64_t kLengthWrap = std::uint64_t{1} << 24;
// Bytes read at a time while walking the blocks after a sound block's stated end.
constexpr std::size_t kChainWindow = 64 * 1024;

// Where the header's own size field is.
constexpr std::uint64_t kHeaderSizeOffset = 20;

// Also serves codingOfCodec() as its fallback, so NewSoundData codecs 0 to 3 map to the same
// codings as SoundData pack methods 0 to 3.
VocCoding codingOfPackMethod(std::uint16_t value) {
    switch (value) {
        case 0:
            return VocCoding::Pcm8;
        case 1:
            return VocCoding::Adpcm8To4;
        case 2:
            return VocCoding::Adpcm8To3;
        case 3:
            return VocCoding::Adpcm8To2;
        default:
            return VocCoding::Unknown;
    }
}

VocCoding codingOfCodec(std::uint16_t codec) {
    switch (codec) {
        case formats::kCodecPcm16:
            return VocCoding::Pcm16;
        case formats::kCodecAlaw:
            return VocCoding::Alaw;
        case formats::kCodecMulaw:
            return VocCoding::Mulaw;
        case formats::kCodecAdpcm:
            return VocCoding::Adpcm4;
        default:
            return codingOfPackMethod(codec);
    }
}

bool isPacked8(VocCoding coding) {
    return coding == VocCoding::Adpcm8To4 || coding == VocCoding::Adpcm8To3 ||
           coding == VocCoding::Adpcm8To2;
}

std::string typeName(std::uint8_t type) {
    const std::string_view name = formats::vocBlockName(type);
    return name.empty() ? "unknown" : std::string(name);
}

}  // namespace

const char* vocCodingName(VocCoding coding) {
    switch (coding) {
        case VocCoding::Pcm8:
            return "pcm8";
        case VocCoding::Pcm16:
            return "pcm16";
        case VocCoding::Alaw:
            return "alaw";
        case VocCoding::Mulaw:
            return "mulaw";
        case VocCoding::Adpcm4:
            return "adpcm4";
        case VocCoding::Adpcm8To4:
            return "adpcm8-4";
        case VocCoding::Adpcm8To3:
            return "adpcm8-2.6";
        case VocCoding::Adpcm8To2:
            return "adpcm8-2";
        case VocCoding::Unknown:
            break;
    }
    return "unknown";
}

bool decodesToEightBits(VocCoding coding) {
    return coding == VocCoding::Pcm8 || isPacked8(coding);
}

// Counts samples first and divides by the channels last, so a partial frame at the end is not
// counted. Zero channels returns 0 before that division is reached. Ten bytes of Adpcm8To3 that
// start the stream give 1 + 9 * 3 = 28 samples: 28 frames in mono, 14 in stereo.
std::uint64_t vocFrameCount(const VocSound& sound, std::uint64_t bytes, bool startsPackedStream) {
    if (sound.channels == 0) {
        return 0;
    }
    std::uint64_t samples = 0;
    switch (sound.coding) {
        case VocCoding::Pcm8:
        case VocCoding::Alaw:
        case VocCoding::Mulaw:
            samples = bytes;
            break;
        case VocCoding::Pcm16:
            samples = bytes / 2;
            break;
        case VocCoding::Adpcm4:
            samples = bytes * 2;
            break;
        case VocCoding::Adpcm8To4:
        case VocCoding::Adpcm8To3:
        case VocCoding::Adpcm8To2: {
            const std::uint64_t perByte = sound.coding == VocCoding::Adpcm8To4   ? 2
                                          : sound.coding == VocCoding::Adpcm8To3 ? 3
                                                                                 : 4;
            // The first byte of the stream is one raw sample rather than packed codes. The test
            // for bytes > 0 keeps the unsigned bytes - 1 from wrapping on an empty block.
            if (startsPackedStream && bytes > 0) {
                samples = 1 + (bytes - 1) * perByte;
            } else {
                samples = bytes * perByte;
            }
            break;
        }
        case VocCoding::Unknown:
            return 0;
    }
    return samples / sound.channels;
}

/// A block type's fixed fields, and whether they are the whole body (the rest of a longer body
/// is passed over) or come before the payload (samples, text, or for unknown types nothing).
struct VocReader::BlockKind {
    std::size_t fixedSize = 0;
    bool fixedBlock = false;
    // Null only in the Terminator's entry: next() returns for type 0 before it would call through
    // this pointer.
    Handler handle = nullptr;
};

// The type byte is the index into the table, so the order of the entries is part of the format and
// a new type must be added at its own number. Types from 10 up share one entry without fixed
// fields, which makes their whole body payload.
const VocReader::BlockKind& VocReader::kindOf(std::uint8_t type) {
    static constexpr std::array<BlockKind, 10> kKinds{{
        {0, false, nullptr},  // Terminator: it has no length and no body
        {formats::kSoundDataFixedSize, false, &VocReader::soundData},
        {0, false, &VocReader::soundContinue},
        {formats::kSilenceBodySize, true, &VocReader::silence},
        {formats::kMarkerBodySize, true, &VocReader::marker},
        {0, false, &VocReader::text},
        {formats::kRepeatStartBodySize, true, &VocReader::repeatStart},
        {0, true, &VocReader::repeatEnd},
        {formats::kExtendedBodySize, true, &VocReader::extended},
        {formats::kNewSoundDataFixedSize, false, &VocReader::newSoundData},
    }};
    static constexpr BlockKind kUnknown{0, false, &VocReader::unknownType};
    return type < kKinds.size() ? kKinds[type] : kUnknown;
}

VocReader::VocReader(ByteSource& source, WarningSink& warnings)
    : source_(source), warnings_(warnings) {
    readHeader();
}

// A file shorter than the header still has its bytes decoded, the missing ones as zeros, but the
// reader is marked as ended and next() then returns null at once.
void VocReader::readHeader() {
    std::array<std::uint8_t, formats::kVocHeaderSize> bytes{};
    const std::size_t got = source_.read(bytes);
    header_.complete = got == bytes.size();
    header_.header = formats::decodeVocFileHeader(bytes);
    header_.versionCheckOk = header_.complete && formats::isVocFile(bytes);
    if (!header_.complete) {
        ended_ = true;
        return;
    }
    const std::uint64_t stated = header_.header.headerSize;
    if (stated == formats::kVocHeaderSize) {
        return;
    }
    // Some writers put more before the blocks and say so here; a size that is too small or
    // lies past the end of the file is a damaged field, and the blocks follow the 26 bytes.
    const auto size = source_.size();
    // A source that cannot tell its size has nothing to check the field against, so a stated size
    // above 26 is taken as it is. With 32 stated, 6 more bytes are skipped and blocksStart becomes
    // 32; with 10 stated, nothing is skipped and blocksStart stays 26.
    if (stated > formats::kVocHeaderSize && (!size || stated <= *size)) {
        source_.skip(stated - formats::kVocHeaderSize);
        header_.blocksStart = stated;
    }
    // Reached for a size that was accepted as well as for one that was refused; the second number
    // tells which start was used.
    warn(Message::VocHeaderSize, kHeaderSizeOffset,
         {std::to_string(stated), std::to_string(header_.blocksStart)});
}

void VocReader::warn(Message kind, std::uint64_t offset, std::vector<std::string> detail) {
    if (offset < replayedUntil_) {
        return;
    }
    warnings_.warn({kind, offset, std::move(detail)});
}

// Reads bytes without which the block cannot be understood. A short read ends the reader for good,
// as no later block could be located.
bool VocReader::readFixed(std::span<std::uint8_t> out) {
    if (source_.read(out) == out.size()) {
        return true;
    }
    warn(Message::VocCutInFields, current_.offset, {std::to_string(current_.offset)});
    ended_ = true;
    cutReported_ = true;
    return false;
}

// Works only when the source stands exactly at the block's stated end, so both callers first bring
// the remaining payload to zero. The flag is cleared at once, which makes this a single test per
// block.
void VocReader::checkSoxLength() {
    if (!soxCheckDue_) {
        return;
    }
    soxCheckDue_ = false;
    // SoX writes the length of a 16-bit block 8 bytes short: the 8 bytes after the length's
    // end, then the Terminator, are the whole rest of the file. Read as the length says, the
    // last samples would be taken for blocks and the Terminator missed.
    const auto ahead = source_.peek(kSoxShortfall + 2);
    // Ten bytes are asked for and exactly nine must come: the missing tenth shows that the file
    // ends there, and the ninth must be the zero of a Terminator. The eight before it then become
    // payload again, for the caller to read or skip.
    if (ahead.size() == kSoxShortfall + 1 && ahead[kSoxShortfall] == 0) {
        payloadRemaining_ = kSoxShortfall;
        current_.payloadBytes += kSoxShortfall;
        current_.soxLengthCorrected = true;
        warn(Message::VocSoxSixteenBitLength, current_.offset, {std::to_string(current_.offset)});
    }
}

// Goes in the order the bytes lie in the file: unread payload, then the SoX test at the stated
// end, then the bytes after a fixed body. False means that the file ended inside the block.
bool VocReader::passOverRest() {
    const auto passOver = [this](std::uint64_t wanted) {
        const std::uint64_t skipped = source_.skip(wanted);
        if (skipped == wanted) {
            return true;
        }
        if (!cutReported_) {
            warn(Message::VocCutInBlock, current_.offset,
                 {std::to_string(current_.offset), std::to_string(wanted - skipped)});
        }
        ended_ = true;
        return false;
    };
    // The counter is set to zero before the skip, so a next() that follows settle() finds nothing
    // left and does not skip the same bytes twice.
    if (payloadRemaining_ > 0 && !passOver(std::exchange(payloadRemaining_, 0))) {
        return false;
    }
    checkSoxLength();
    if (payloadRemaining_ > 0) {
        // Only checkSoxLength() can have made the counter positive again, and it has already seen
        // these eight bytes, so the result of the skip needs no check.
        source_.skip(std::exchange(payloadRemaining_, 0));
    }
    return trailingBytes_ == 0 || passOver(std::exchange(trailingBytes_, 0));
}

void VocReader::settle() {
    if (!ended_) {
        passOverRest();
    }
}

// May give fewer bytes than asked for before the payload is finished, so callers go on until the
// view is empty. At the stated end the SoX test runs here as well, which lets the eight extra
// bytes reach the caller as samples.
std::span<const std::uint8_t> VocReader::readPayload(std::size_t maximum) {
    if (payloadRemaining_ == 0) {
        checkSoxLength();
        if (payloadRemaining_ == 0) {
            return {};
        }
    }
    const auto view = source_.readView(
        static_cast<std::size_t>(std::min<std::uint64_t>(maximum, payloadRemaining_)));
    payloadRemaining_ -= view.size();
    // Nothing came although bytes were due, so the source has no more to give. Clearing the
    // counter ends the caller's loop and leaves it to next() to meet the end of the input.
    if (view.empty()) {
        payloadRemaining_ = 0;
    }
    return view;
}

void VocReader::warnAtEnd() {
    if (inLoop_) {
        warn(Message::VocLoopNotClosed, loopStartOffset_, {std::to_string(loopStartOffset_)});
    }
    ended_ = true;
}

// Says how many bytes of fields are really read. A block with a payload never reads past its own
// length: with 12 bytes of fields and a length of 5, only 5 are read and the handler sees zeros
// for the rest. A fixed block reads its full size even where the length states less.
std::size_t VocReader::fieldsToRead(const VocBlockRecord& record, std::size_t fixedSize,
                                    bool fixedBlock) {
    const bool shortBlock = !fixedBlock && record.length < fixedSize;
    const bool mismatch = fixedBlock && record.length != fixedSize;
    // Blocks seen in an earlier pass leave here with the same count, before any warning text is
    // built.
    if ((!shortBlock && !mismatch) || replayed(record.offset)) {
        return shortBlock ? record.length : fixedSize;
    }
    const std::string offset = std::to_string(record.offset);
    const std::string length = std::to_string(record.length);
    if (shortBlock) {
        warn(Message::VocShortBlock, record.offset, {typeName(record.type), offset, length});
        return record.length;
    }
    warn(record.length > fixedSize ? Message::VocLongFixedBlock : Message::VocShortFixedBlock,
         record.offset, {typeName(record.type), offset, length, std::to_string(fixedSize)});
    return fixedSize;
}

// Keeps up to 4096 places. One more drops the whole list and sets the flag, because a route with
// places missing would silently leave out blocks; later calls then add nothing.
void VocReader::ReplayRoute::add(std::uint64_t offset) {
    if (places.size() == kReplayTableSize) {
        overflowed = true;
        places.clear();
        places.shrink_to_fit();
    } else if (!overflowed) {
        places.push_back(offset);
    }
}

// Runs at the end of next(), once the handler has set the loop role. Gathering starts in
// beginLoop(), after the opening RepeatStart was returned, so that block is not in the routes. The
// closing RepeatEnd is kept apart as endOffset, and Extended blocks are listed because they set
// the rate and channels of a SoundData block.
void VocReader::noteForReplay(const VocBlockRecord& record) {
    ReplayTable& table = replayTable_;
    if (!table.gathering) {
        return;
    }
    if (record.loop == VocLoopRole::End) {
        table.endOffset = record.offset;
        table.gathering = false;
        table.complete = true;
        return;
    }
    const bool unknown = kindOf(record.type).handle == &VocReader::unknownType;
    if (unknown || record.loop == VocLoopRole::NestedStart) {
        return;
    }
    table.withEvents.add(record.offset);
    const bool marker = record.type == static_cast<std::uint8_t>(VocBlockType::Marker);
    const bool text = record.type == static_cast<std::uint8_t>(VocBlockType::Text);
    table.hasMarkers = table.hasMarkers || marker;
    table.hasText = table.hasText || text;
    if (!marker && !text) {
        table.withoutEvents.add(record.offset);
    }
}

// Once the places are used up, the target is the RepeatEnd and the route is dropped, so reading
// goes on block by block from there. With places 100 and 300 and the end at 500, three calls go to
// 100, 300 and 500.
void VocReader::goToNextPlace() {
    std::uint64_t target = replayTable_.endOffset;
    if (nextPlace_ < route_->places.size()) {
        target = route_->places[nextPlace_++];
    } else {
        route_ = nullptr;
    }
    const std::uint64_t here = source_.position();
    // Places are stored in file order, so the way is forward; blocks that touch need no skip, and
    // the test keeps the unsigned difference from wrapping.
    if (target > here) {
        source_.skip(target - here);
    }
}

// The Terminator is returned as a record of its own, and the call after it returns null because
// warnAtEnd() has ended the reader.
const VocBlockRecord* VocReader::next() {
    if (ended_ || !passOverRest()) {
        return nullptr;
    }
    if (route_ != nullptr) {
        goToNextPlace();
    }
    // Must come after passOverRest(), which still completes the old record and uses its offset in
    // warnings.
    current_ = VocBlockRecord{};
    current_.offset = source_.position();
    cutReported_ = false;
    std::array<std::uint8_t, 1> typeByte{};
    if (source_.read(typeByte) == 0) {
        // A failed read also gives no byte; the missing Terminator is reported only where the
        // source has no error to show.
        if (source_.error() == 0) {
            warn(Message::VocMissingTerminator, current_.offset, {std::to_string(current_.offset)});
        }
        warnAtEnd();
        return nullptr;
    }
    current_.type = typeByte[0];
    if (current_.type == static_cast<std::uint8_t>(VocBlockType::Terminator)) {
        warnAtEnd();
        return &current_;
    }
    std::array<std::uint8_t, formats::kBlockLengthSize> lengthBytes{};
    if (!readFixed(lengthBytes)) {
        return nullptr;
    }
    current_.length = formats::loadLe24(lengthBytes, 0);

    const BlockKind& kind = kindOf(current_.type);
    // A fixed block takes up its full size even if its length field is smaller, since its fields
    // are read whole.
    const std::uint64_t extent = kind.fixedBlock
                                     ? std::max<std::uint64_t>(kind.fixedSize, current_.length)
                                     : current_.length;
    const std::uint64_t end = current_.offset + formats::kBlockHeaderSize + extent;
    // Needs a source that knows its size, and only warns: the block is still read as far as it
    // goes. A block at 1000 with a 4-byte header and length 500 ends at 1504, so a file of 1204
    // bytes lacks 300.
    if (const auto size = source_.size(); size && end > *size && !replayed(current_.offset)) {
        warn(Message::VocLengthPastEnd, current_.offset,
             {typeName(current_.type), std::to_string(current_.offset),
              std::to_string(current_.length), std::to_string(end - *size)});
    }
    const std::size_t fieldsRead = fieldsToRead(current_, kind.fixedSize, kind.fixedBlock);
    // Starts as zeros, so fields that a short block lacks read as 0. The array must be at least as
    // large as the largest fixedSize in the table, because the handler is given that many bytes.
    std::array<std::uint8_t, formats::kNewSoundDataFixedSize> fields{};
    if (!readFixed(std::span(fields).first(fieldsRead))) {
        return nullptr;
    }
    // Cannot wrap: for a block with a payload, fieldsToRead() returns no more than the length.
    const std::uint64_t payload = kind.fixedBlock ? 0 : current_.length - fieldsRead;
    current_.payloadBytes = payload;
    payloadRemaining_ = payload;
    trailingBytes_ =
        kind.fixedBlock ? current_.length - std::min<std::uint64_t>(current_.length, kind.fixedSize)
                        : 0;
    // Has to be cleared before the handler runs, as newSoundData() may set it. The payload counter
    // is set before the handler too, since text() reads through it.
    soxCheckDue_ = false;
    (this->*kind.handle)(current_, std::span(fields).first(kind.fixedSize));
    // Follows the handler because it needs the SoX flag and the source standing at the first
    // sample byte.
    checkWrappedLength();
    noteForReplay(current_);
    return &current_;
}

// Runs the cheap arithmetic first and walks the following blocks only if the sizes fit a wrapped
// field.
void VocReader::checkWrappedLength() {
    const auto type = static_cast<VocBlockType>(current_.type);
    const bool sound = type == VocBlockType::SoundData || type == VocBlockType::SoundContinue ||
                       type == VocBlockType::NewSoundData;
    const auto size = source_.size();
    if (!sound || !size || chainWalked_) {
        return;
    }
    // A writer that puts a sound of 16 MiB or more in one block keeps only the low 24 bits of
    // its length: read as the field says, most of the sound would be taken for blocks and
    // lost. The longer reading is taken where it reaches exactly the end of the file and the
    // stated length leads to no chain of blocks that does the same.
    const std::uint64_t statedEnd = source_.position() + payloadRemaining_;
    const auto wrapped = wrappedExtra(statedEnd, *size);
    if (!wrapped) {
        return;
    }
    chainWalked_ = true;
    // A walk that could not be finished counts in favour of the stated length; only a chain that
    // clearly breaks lets the longer reading win.
    if (statedChain(statedEnd, *size) != Chain::Breaks) {
        return;
    }
    const std::uint64_t extra = *wrapped;
    payloadRemaining_ += extra;
    current_.payloadBytes += extra;
    current_.wrappedBytes = extra;
    // The extra bytes already include SoX's eight where they apply, so testing for them again at
    // the new end would be wrong.
    soxCheckDue_ = false;
    warn(Message::VocWrappedLength, current_.offset,
         {std::to_string(current_.offset), std::to_string(extra)});
}

// Returns how many bytes the block holds beyond its stated end if that fills the file, with or
// without a closing Terminator. For a stated end of 1000 and a size of 16778217, 16777217 bytes
// remain: one full wrap of 16777216 plus a final zero byte, so 16777216 is returned.
std::optional<std::uint64_t> VocReader::wrappedExtra(std::uint64_t statedEnd, std::uint64_t size) {
    const auto endsInTerminator = [this, size] {
        std::array<std::uint8_t, 1> last{};
        return source_.readAt(size - 1, last) == 1 && last[0] == 0;
    };
    // SoX's 16-bit blocks also leave out 8 bytes, on top of the wrapped part.
    const std::array<std::uint64_t, 2> shortfalls{0, soxCheckDue_ ? kSoxShortfall : 0};
    for (const std::uint64_t shortfall : shortfalls) {
        const std::uint64_t end = statedEnd + shortfall;
        if (end >= size) {
            continue;
        }
        const std::uint64_t toEnd = size - end;
        if (toEnd % kLengthWrap == 0) {
            return shortfall + toEnd;
        }
        // Without toEnd > 1, a block followed by nothing but its Terminator would match with zero
        // extra bytes. The last byte of the file is read only when the arithmetic already fits.
        if (toEnd > 1 && (toEnd - 1) % kLengthWrap == 0 && endsInTerminator()) {
            return shortfall + toEnd - 1;
        }
    }
    return std::nullopt;
}

// Follows headers only, from the stated end, and changes nothing in the reader's own state. A
// chain reaches the end if its Terminator is the very last byte or if a block stops exactly at the
// file's size; a Terminator earlier than that breaks it.
VocReader::Chain VocReader::statedChain(std::uint64_t from, std::uint64_t size) {
    std::vector<std::uint8_t> window(kChainWindow);
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
    std::uint64_t at = from;
    while (at < size) {
        // Loads a new window when the header at this place is not wholly inside the current one.
        // Close to the end of the file a short window is normal, since a Terminator needs only one
        // byte.
        if (at < windowStart || at + formats::kBlockHeaderSize > windowStart + windowLength) {
            windowStart = at;
            windowLength = source_.readAt(at, window);
        }
        const std::size_t inWindow = static_cast<std::size_t>(at - windowStart);
        if (windowLength == 0) {
            return Chain::Unknown;
        }
        const std::uint8_t type = window[inWindow];
        if (type == static_cast<std::uint8_t>(VocBlockType::Terminator)) {
            return at + 1 == size ? Chain::ReachesEnd : Chain::Breaks;
        }
        // Another type than the Terminator needs its length field too, and the file has no room
        // left for it.
        if (at + formats::kBlockHeaderSize > size) {
            return Chain::Breaks;
        }
        // By its size the file should hold these bytes, but the read did not deliver them, so
        // nothing can be concluded about the chain.
        if (windowLength < inWindow + formats::kBlockHeaderSize) {
            return Chain::Unknown;
        }
        const std::uint64_t length = formats::loadLe24(window, inWindow + 1);
        const BlockKind& kind = kindOf(type);
        // Must follow the same rule for a block's extent as next(), or the walk would land on
        // other places than real reading does.
        at += formats::kBlockHeaderSize +
              (kind.fixedBlock ? std::max<std::uint64_t>(kind.fixedSize, length) : length);
    }
    return at == size ? Chain::ReachesEnd : Chain::Breaks;
}

// The shared last step of soundData() and newSoundData(), run after they have filled in the sound.
// It gives one warning at most, an unknown coding coming before a zero rate and that before zero
// channels.
void VocReader::describeSound(VocBlockRecord& record) {
    const VocSound& sound = record.sound;
    record.soundUsable = sound.coding != VocCoding::Unknown && sound.rate > 0 && sound.channels > 0;
    const std::string offset = std::to_string(record.offset);
    if (sound.coding == VocCoding::Unknown) {
        warn(Message::VocUnknownCoding, record.offset,
             {typeName(record.type), offset, std::to_string(sound.codecValue)});
    } else if (sound.rate == 0) {
        warn(Message::VocRateZero, record.offset, {typeName(record.type), offset});
    } else if (sound.channels == 0) {
        warn(Message::VocNoChannels, record.offset, {typeName(record.type), offset});
    }
    // An unusable block does not use up the mark: the first packed block that can be decoded gets
    // it.
    if (record.soundUsable && isPacked8(sound.coding) && !packedStreamSeen_) {
        packedStreamSeen_ = true;
        record.startsPackedStream = true;
    }
    // Stored for unusable sounds too, so a SoundContinue after one is unusable as well instead of
    // going on with an older sound.
    lastSound_ = record.sound;
    lastSoundUsable_ = record.soundUsable;
}

void VocReader::soundData(VocBlockRecord& record, std::span<const std::uint8_t> fields) {
    const formats::SoundDataFixed sd = formats::decodeSoundDataFixed(fields);
    record.timeConstant = sd.timeConstant;
    record.packMethod = sd.packMethod;
    record.sound.coding = codingOfPackMethod(sd.packMethod);
    record.sound.codecValue = sd.packMethod;
    record.sound.bits = 8;
    if (pendingExtended_) {
        // An Extended block gives the rate and channels of the SoundData block after it.
        const bool stereo = (pendingExtended_->mode & 1) != 0;
        record.sound.rate = formats::decodeTimeConstant16(pendingExtended_->timeConstant, stereo);
        record.sound.channels = stereo ? 2 : 1;
        // Used up by this block: the next SoundData without an Extended of its own goes back to
        // its own time constant and one channel.
        pendingExtended_.reset();
    } else {
        record.sound.rate = formats::soundDataRate(sd.timeConstant);
        record.sound.channels = 1;
    }
    describeSound(record);
}

void VocReader::newSoundData(VocBlockRecord& record, std::span<const std::uint8_t> fields) {
    const formats::NewSoundDataFixed nsd = formats::decodeNewSoundDataFixed(fields);
    record.sound.coding = codingOfCodec(nsd.codec);
    record.sound.codecValue = nsd.codec;
    record.sound.rate = nsd.sampleRate;
    record.sound.channels = nsd.channelCount;
    record.sound.bits = nsd.sampleBits;
    describeSound(record);
    // checkWrappedLength() uses this right after the handler, and checkSoxLength() at the end of
    // the payload. SoundContinue blocks do not set it.
    soxCheckDue_ = record.soundUsable && record.sound.coding == VocCoding::Pcm16;
}

// Without an earlier sound the record keeps its defaults: soundUsable is false, and the payload is
// still counted so that it can be passed over.
void VocReader::soundContinue(VocBlockRecord& record, std::span<const std::uint8_t>) {
    if (!lastSound_) {
        warn(Message::VocContinueBeforeSound, record.offset, {std::to_string(record.offset)});
        return;
    }
    record.sound = *lastSound_;
    record.soundUsable = lastSoundUsable_;
}

// Leaves the last sound alone, so a SoundContinue after a silence goes on with the sound before
// it.
void VocReader::silence(VocBlockRecord& record, std::span<const std::uint8_t> fields) {
    const formats::SilenceBody body = formats::decodeSilenceBody(fields);
    record.silenceLength = body.silenceLength;
    record.timeConstant = body.timeConstant;
    record.silenceRate = formats::soundDataRate(body.timeConstant);
}

void VocReader::marker(VocBlockRecord& record, std::span<const std::uint8_t> fields) {
    record.markerValue = formats::loadLe16(fields, 0);
}

// Loops because readPayload() may return less than asked for, and stops early if the file ends. Of
// a text of 70000 bytes, 65536 are kept, textCut is set, and the other 4464 stay as payload for
// next() to skip.
void VocReader::text(VocBlockRecord& record, std::span<const std::uint8_t>) {
    const std::size_t kept =
        static_cast<std::size_t>(std::min<std::uint64_t>(record.payloadBytes, kVocTextKept));
    while (record.text.size() < kept) {
        const auto view = readPayload(kept - record.text.size());
        if (view.empty()) {
            break;
        }
        record.text.append(view.begin(), view.end());
    }
    record.textCut = record.payloadBytes > kept;
    // The zero that ends a text is the block's, not the text's: a WAVE comment or a listing
    // that kept it would show a NUL the text never had.
    if (!record.textCut && !record.text.empty() && record.text.back() == '\0') {
        record.text.pop_back();
    }
}

void VocReader::repeatStart(VocBlockRecord& record, std::span<const std::uint8_t> fields) {
    record.repeatCount = formats::loadLe16(fields, 0);
    // Only one loop is open at a time, and a nested start does not change that. For start, start,
    // end, end the roles are Start, NestedStart, End and UnmatchedEnd, so the first RepeatEnd
    // closes the outer loop.
    if (inLoop_) {
        record.loop = VocLoopRole::NestedStart;
        if (replayed(record.offset)) {
            return;
        }
        warn(Message::VocNestedLoop, record.offset,
             {std::to_string(record.offset), std::to_string(loopStartOffset_)});
        return;
    }
    record.loop = VocLoopRole::Start;
    inLoop_ = true;
    loopStartOffset_ = record.offset;
}

void VocReader::repeatEnd(VocBlockRecord& record, std::span<const std::uint8_t>) {
    if (inLoop_) {
        record.loop = VocLoopRole::End;
        // repeatLoop() sets this again for another pass, so that the same RepeatEnd closes the
        // loop each time.
        inLoop_ = false;
        return;
    }
    record.loop = VocLoopRole::UnmatchedEnd;
    warn(Message::VocUnmatchedLoopEnd, record.offset, {std::to_string(record.offset)});
}

void VocReader::extended(VocBlockRecord& record, std::span<const std::uint8_t> fields) {
    // Held until a SoundData block takes it; a second Extended before that replaces the first.
    pendingExtended_ = formats::decodeExtendedBody(fields);
    record.timeConstant = pendingExtended_->timeConstant;
    record.packMethod = pendingExtended_->packMethod;
    record.mode = pendingExtended_->mode;
}

void VocReader::unknownType(VocBlockRecord& record, std::span<const std::uint8_t>) {
    if (replayed(record.offset)) {
        return;
    }
    warn(Message::VocUnknownBlockType, record.offset,
         {std::to_string(record.offset), std::to_string(record.type)});
}

// Recording starts where the source stands, so this belongs after the RepeatStart was read and
// before the next block is. The route is cleared along with the table because it points into it.
void VocReader::beginLoop(std::size_t memoryLimit) {
    source_.startRecording(memoryLimit);
    replayTable_ = ReplayTable{};
    replayTable_.gathering = true;
    route_ = nullptr;
}

bool VocReader::repeatLoop() {
    // Taken before replay() moves the source back: blocks that start below this offset have been
    // read and do not warn again.
    const std::uint64_t reached = source_.position();
    if (!source_.recordingComplete() || !source_.replay()) {
        return false;
    }
    replayedUntil_ = std::max(replayedUntil_, reached);
    inLoop_ = true;
    // These still describe the RepeatEnd just read; left as they were, the next next() could skip
    // bytes at the start of the body.
    payloadRemaining_ = 0;
    trailingBytes_ = 0;
    soxCheckDue_ = false;
    const ReplayTable& table = replayTable_;
    // Only kinds that the body holds count: if texts still matter but the body has only markers,
    // the shorter route without events is used.
    const bool eventsMatter =
        (table.hasMarkers && markersMatter_) || (table.hasText && textMatters_);
    const ReplayRoute& route = eventsMatter ? table.withEvents : table.withoutEvents;
    // With no route, next() reads the body block by block as on the first pass, which gives the
    // same sound and only costs more.
    route_ = table.complete && !route.overflowed ? &route : nullptr;
    nextPlace_ = 0;
    return true;
}

// The route goes together with the table it points into, and reading continues after the
// RepeatEnd.
void VocReader::endLoop() {
    source_.stopRecording();
    replayTable_ = ReplayTable{};
    route_ = nullptr;
}

}  // namespace sonconv
