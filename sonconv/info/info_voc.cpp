// The VOC listing of --info: the header, every block as the scanner reads it, the warnings
// and the duration as played, with loops played out and silence counted.

#include <array>
#include <cstdio>

#include "formats/voc.h"
#include "sonconv/info/info.h"
#include "sonconv/read/voc_reader.h"

namespace sonconv {

namespace {

using formats::VocBlockType;

// Where the version field of the file header is.
constexpr std::uint64_t kVersionOffset = 22;

// A type without a name in the format table still gets a non-empty name field.
std::string blockName(std::uint8_t type) {
    const std::string_view name = formats::vocBlockName(type);
    return name.empty() ? "Unknown" : std::string(name);
}

/// "1.20" for 0x0114: the major number, a dot and the minor number in two digits.
std::string versionText(std::uint16_t version) {
    char text[16];
    // The low byte is printed as a decimal number: 0x14 is 20, and a minor number of 5 would show
    // as 05.
    std::snprintf(text, sizeof text, "%u.%02u", static_cast<unsigned>(version >> 8),
                  static_cast<unsigned>(version & 0xFF));
    return text;
}

/// The time the blocks take as played: a loop body counts `repeatCount` + 1 times (an endless
/// loop once), a body that is never closed once.
struct PlayedTime {
    // Seconds outside loops, plus each closed body times its passes.
    double total = 0;
    // Seconds of a single pass through the loop now open.
    double body = 0;
    bool inLoop = false;
    std::uint16_t repeatCount = 0;

    // The conditional yields a reference, so the seconds go either to the open body or straight to
    // the total.
    void add(double seconds) { (inLoop ? body : total) += seconds; }
    void startLoop(std::uint16_t count) {
        inLoop = true;
        body = 0;
        repeatCount = count;
    }
    void endLoop() {
        // A repeat count of 2 means three passes, so a body of 1.5 seconds adds 4.5. Adding 1.0
        // also moves the sum to double, clear of any 16-bit wrap.
        const double passes = repeatCount == kVocEndlessLoop ? 1.0 : repeatCount + 1.0;
        total += body * passes;
        inLoop = false;
        body = 0;
    }
    double finish() {
        if (inLoop) {
            total += body;
            // Keeps a second call from adding the open body again.
            inLoop = false;
        }
        return total;
    }
};

// Adds the fields common to blocks with samples and counts their time in `played`, in the open
// loop if there is one.
void addSound(InfoFields& fields, const VocBlockRecord& record, PlayedTime& played) {
    const VocSound& sound = record.sound;
    fields.push_back({"rate", std::uint64_t{sound.rate}});
    fields.push_back({"channels", std::uint64_t{sound.channels}});
    fields.push_back({"coding", std::string{vocCodingName(sound.coding)}});
    fields.push_back({"bits", std::uint64_t{sound.bits}});
    // An unusable sound still shows its format, but gets no samples or duration and adds no played
    // time.
    if (!record.soundUsable) {
        return;
    }
    // Counted from the payload bytes, not the length field, since a block can hold more than its
    // length says.
    const std::uint64_t frames =
        vocFrameCount(sound, record.payloadBytes, record.startsPackedStream);
    // The cast keeps the fraction: 11025 frames at 22050 are 0.5 seconds, where integer division
    // would give 0.
    const double seconds = static_cast<double>(frames) / sound.rate;
    fields.push_back({"samples", frames});
    fields.push_back({"duration", seconds});
    played.add(seconds);
}

void addSilence(InfoFields& fields, const VocBlockRecord& record, PlayedTime& played) {
    // A zero rate gives a duration of 0 instead of a division by zero; 4000 at a rate of 8000
    // gives 0.5 seconds.
    const double seconds = record.silenceRate == 0
                               ? 0.0
                               : static_cast<double>(record.silenceLength) / record.silenceRate;
    fields.push_back({"silenceLength", std::uint64_t{record.silenceLength}});
    fields.push_back({"timeConstant", std::uint64_t{record.timeConstant}});
    fields.push_back({"rate", std::uint64_t{record.silenceRate}});
    fields.push_back({"duration", seconds});
    played.add(seconds);
}

// Describes settings only, so it takes no PlayedTime and adds no seconds.
void addExtended(InfoFields& fields, const VocBlockRecord& record) {
    // Only the lowest bit of the mode decides; the whole value is still listed below.
    const bool stereo = (record.mode & 1) != 0;
    fields.push_back({"timeConstant", std::uint64_t{record.timeConstant}});
    fields.push_back({"packMethod", std::uint64_t{record.packMethod}});
    fields.push_back({"mode", std::uint64_t{record.mode}});
    // The decoding needs the channel count, because the 16-bit constant covers both channels of a
    // stereo sound.
    fields.push_back(
        {"rate", std::uint64_t{formats::decodeTimeConstant16(record.timeConstant, stereo)}});
    fields.push_back({"channels", std::uint64_t{stereo ? 2u : 1u}});
}

// Besides returning the fields, this advances `played`. It must therefore run once per block and
// in file order, or loop bodies would collect the wrong seconds.
InfoFields describeBlock(const VocBlockRecord& record, bool soundSeen, PlayedTime& played) {
    InfoFields fields{{"offset", record.offset},
                      {"type", std::uint64_t{record.type}},
                      {"name", blockName(record.type)},
                      {"length", std::uint64_t{record.length}}};
    // A type that matches no case keeps just the four fields above.
    switch (static_cast<VocBlockType>(record.type)) {
        case VocBlockType::SoundData:
            fields.push_back({"timeConstant", std::uint64_t{record.timeConstant}});
            fields.push_back({"packMethod", std::uint64_t{record.packMethod}});
            addSound(fields, record, played);
            break;
        case VocBlockType::NewSoundData:
            fields.push_back({"codec", std::uint64_t{record.sound.codecValue}});
            addSound(fields, record, played);
            break;
        case VocBlockType::SoundContinue:
            // A continuation has no format of its own; before the first sound block there is none
            // to show, so no sound fields or time are added.
            if (soundSeen) {
                addSound(fields, record, played);
            }
            break;
        case VocBlockType::Silence:
            addSilence(fields, record, played);
            break;
        case VocBlockType::Marker:
            fields.push_back({"marker", std::uint64_t{record.markerValue}});
            break;
        case VocBlockType::Text:
            fields.push_back({"text", record.text});
            // The raw bytes are listed in either case; the second field appears only when they
            // meet what Utf8Text promises.
            if (isValidUtf8(record.text)) {
                fields.push_back({"textUtf8", Utf8Text{record.text}});
            }
            fields.push_back({"textCut", record.textCut});
            break;
        case VocBlockType::RepeatStart:
            fields.push_back({"repeatCount", std::uint64_t{record.repeatCount}});
            fields.push_back({"endless", record.repeatCount == kVocEndlessLoop});
            fields.push_back(
                {"loop", std::string{record.loop == VocLoopRole::Start ? "start" : "nested"}});
            // A nested start must not reach `startLoop`, which would drop the seconds gathered so
            // far and replace the outer count. The blocks after it go on adding to the outer body.
            if (record.loop == VocLoopRole::Start) {
                played.startLoop(record.repeatCount);
            }
            break;
        case VocBlockType::RepeatEnd:
            fields.push_back(
                {"loop", std::string{record.loop == VocLoopRole::End ? "end" : "unmatched"}});
            // Only the end that closes the open loop multiplies its body; an unmatched one leaves
            // the time alone.
            if (record.loop == VocLoopRole::End) {
                played.endLoop();
            }
            break;
        case VocBlockType::Extended:
            addExtended(fields, record);
            break;
        case VocBlockType::Terminator:
            break;
    }
    return fields;
}

// True for the two block types that bring their own format, so a continuation does not count.
bool isSoundBlock(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(VocBlockType::SoundData) ||
           type == static_cast<std::uint8_t>(VocBlockType::NewSoundData);
}

std::string hex4(std::uint16_t value) {
    char text[8];
    // Pads to four digits, so 0x0114 reads 0114; the buffer has room for the longest 16-bit value
    // and the terminator.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// Prints while it scans. The reader gets the same warning list that is printed after the blocks,
// so what it reports on the way is included.
void listVoc(ByteSource& source, std::string_view name, InfoForm form, const InfoSink& sink) {
    ListedWarnings warnings;
    VocReader reader(source, warnings);
    const formats::VocFileHeader& header = reader.header().header;
    // Both values go into the warning in hexadecimal, and the listing goes on regardless.
    if (!reader.header().versionCheckOk) {
        warnings.warn({Message::VocVersionCheck,
                       kVersionOffset,
                       {hex4(header.version), hex4(header.versionCheck)}});
    }
    InfoPrinter printer(form, sink);
    InfoFields head{{"file", std::string{name}}, {"kind", std::string{"voc"}}};
    // The size may be unknown, as for a pipe; the field is then left out rather than shown as 0.
    if (const auto size = source.size()) {
        head.push_back({"size", *size});
    }
    head.push_back({"version", versionText(header.version)});
    head.push_back({"versionCheckOk", reader.header().versionCheckOk});
    head.push_back({"signature", std::string(header.signature.begin(), header.signature.end())});
    head.push_back({"headerSize", std::uint64_t{header.headerSize}});
    printer.begin(head);

    // A block is printed once the reader has gone past it: only then is it known whether it
    // is one of SoX's 16-bit blocks, which hold more bytes than their length says.
    printer.beginList("blocks");
    PlayedTime played;
    bool soundSeen = false;
    while (const VocBlockRecord* record = reader.next()) {
        reader.settle();
        // Stays true once set, so later continuations count as having a sound before them.
        soundSeen = soundSeen || isSoundBlock(record->type);
        printer.item(describeBlock(*record, soundSeen, played));
    }
    printer.endList();
    printer.warnings(warnings);
    // A loop still open at the end of the file is added here, once.
    printer.end({{"duration", played.finish()}});
}

}  // namespace sonconv
