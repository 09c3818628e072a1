/*
 * Holds the wording of the command's messages and gives it out by identifier. messageText() hands
 * the whole table to the shared line former and returns the finished line, which error() and
 * warning() of Diagnostics then put between "sonconv: " and a line feed. warningName() works apart
 * from that: it searches a second, shorter table for the short name of a warning's kind. The first
 * table is compared with the enum while compiling; the second is not, so a gap there shows only as
 * the name "other". Both tables are constant, so calls may come in any order.
 */
#include "sonconv/report/messages.h"

#include <array>

namespace sonconv {

namespace {

// Numbers and names alike go in through %s, in the order the caller lists them, so rewording a
// text must keep the count and order of its places. The text before a place may carry part of the
// value's form: "0x%s" expects the digits alone. Most entries have neither prefix nor line feed,
// because Diagnostics::line() adds both. TryHelp, HelpHead, HelpTail and Version end their own
// lines, and ReplaceQuestion brings its own "sonconv: " and leaves the cursor after the question;
// these suit raw(), as line() would double what they already have.
constexpr auto kMessages = std::to_array<MessageEntry>({
    {Message::TryHelp, 0, {}, "Try 'sonconv --help' for more information.\n"},
    {Message::ReplaceQuestion, 0, {}, "sonconv: replace '%s'? [y/N] "},
    {Message::SystemError, 0, {}, "%s"},
    {Message::FileSystemError, 0, {}, "%s: %s"},
    {Message::CannotRead, 0, {}, "cannot read: %s"},
    {Message::NeitherKind, 0, {}, "neither a RIFF WAVE file nor a VOC file"},
    {Message::SameFile, 0, {}, "INPUT and OUTPUT are the same file (%s)"},
    {Message::Exists, 0, {}, "%s exists (give -y to replace it)"},
    {Message::NoDataChunk, 0, {}, "no data chunk: the file holds no samples"},
    {Message::NoFormatChunk, 0, {}, "no format chunk before the data chunk"},
    {Message::CannotConvert, 0, {}, "%s: cannot be converted"},
    {Message::PastMaxDuration,
     0,
     {},
     "the output would last %s, more than the %s --max-duration allows"},
    {Message::WaveTooLarge,
     0,
     {},
     "the WAVE file would hold %s MiB, past the 4 GiB its sizes can hold: give -b 8, "
     "-c 1 or a lower -r, write a VOC file, or write to a pipe"},
    {Message::MaxDurationReached,
     0,
     {},
     "the output passes the %s seconds that --max-duration allows: stopped"},
    {Message::Adpcm8Mono,
     0,
     {},
     "%s channels; the 8-bit ADPCMs hold one channel: give -c 1 to mix the channels"},
    {Message::NoSound, 0, {}, "the input holds no sound: nothing is written"},
    {Message::InfoCannotOpen, 0, {}, "cannot open: %s"},
    {Message::InfoReadError, 0, {}, "read error: %s"},
    {Message::InfoNeitherKind,
     0,
     {},
     "neither a WAVE file (no RIFF WAVE header) nor a VOC file (the version check of its "
     "header does not add up)"},
    {Message::ReadOnlyTarget, 0, {}, "read-only; not replaced"},
    {Message::DeviceNeedsYes, 0, {}, "%s is a device: give -y to write to it"},
    {Message::LinkDirectoryMissing,
     0,
     {},
     "a symbolic link to '%s', whose directory does not exist"},
    {Message::CannotCreateTemporary, 0, {}, "%s: cannot create a temporary file beside %s: %s"},
    {Message::TooManyChannelsForVoc, 0, {}, "%s channels; VOC holds 1 or 2: give -c 1 or -c 2"},
    {Message::CannotConvertSound, 0, {}, "%s: %s"},
    {Message::WriterFailed, 0, {}, "%s"},
    {Message::SameKindNeedsType, 0, {}, "give -t %s to write a %s file from a %s file"},
    {Message::VocCannotHold,
     0,
     {},
     "a VOC file holds 8-bit and 16-bit PCM, A-law, mu-law and the 8-bit ADPCMs: %s is for a "
     "WAVE output"},
    {Message::WaveCannotHold,
     0,
     {},
     "a WAVE file holds PCM, 32-bit float, A-law and mu-law: %s is for a VOC output"},
    {Message::OldLayoutForWave,
     0,
     {},
     "--old is a layout of VOC files: it cannot be given for a WAVE file"},
    {Message::FirstTwoChannels,
     0,
     {},
     "%s channels: the first two are kept, the other %s are left out"},
    {Message::TooManyEventsBeforeSound,
     0,
     {},
     "too many markers and texts before the first sound: the others are left out"},
    {Message::NoSoundBlock, 0, {}, "no sound block: the output is empty (11025 Hz, mono, 8 bits)"},
    {Message::SoundFormatChanged,
     0,
     {},
     "%s: %s Hz, %s channels, %s made into the first sound's %s Hz, %s channels, %s"},
    {Message::SoundReduced,
     0,
     {},
     "%s: %s Hz, %s channels, %s reduced to the output's %s Hz, %s channels, %s (those of "
     "the first sound): give %s to keep it"},
    {Message::OldLayoutRate,
     0,
     {},
     "%s Hz is written as %s Hz, the nearest rate of the old layout"},
    {Message::VocHeaderSize,
     0,
     {},
     "the header gives its size as %s: the blocks are read from offset %s"},
    {Message::VocVersionCheck,
     0,
     {},
     "the version 0x%s and the version check 0x%s do not add up to 0x1233: not taken for a VOC "
     "file, so not converted"},
    {Message::VocCutInFields, 0, {}, "the file ends inside the fields of the block at offset %s"},
    {Message::VocCutInBlock, 0, {}, "the file ends inside the block at offset %s, %s bytes short"},
    {Message::VocSoxSixteenBitLength,
     0,
     {},
     "the 16-bit block at offset %s holds 8 bytes more than its length says (as SoX writes them): "
     "read whole"},
    {Message::VocMissingTerminator, 0, {}, "the file ends at offset %s without a Terminator block"},
    {Message::VocLoopNotClosed, 0, {}, "the loop that starts at offset %s is not closed"},
    {Message::VocLengthPastEnd,
     0,
     {},
     "the %s block at offset %s has the length %s, which runs %s bytes past the end of the file"},
    {Message::VocLongFixedBlock,
     0,
     {},
     "the %s block at offset %s has the length %s, more than its %s bytes of fields: the rest is "
     "passed over"},
    {Message::VocShortFixedBlock,
     0,
     {},
     "the %s block at offset %s has the length %s, less than its %s bytes of fields: read by its "
     "fields"},
    {Message::VocShortBlock,
     0,
     {},
     "the %s block at offset %s is %s bytes long, too short for its fields"},
    {Message::VocUnknownCoding,
     0,
     {},
     "the %s block at offset %s has the unknown coding %s: passed over"},
    {Message::VocRateZero, 0, {}, "the %s block at offset %s has the rate 0: passed over"},
    {Message::VocNoChannels, 0, {}, "the %s block at offset %s has no channels: passed over"},
    {Message::VocContinueBeforeSound,
     0,
     {},
     "the SoundContinue block at offset %s comes before any sound block: passed over"},
    {Message::VocNestedLoop,
     0,
     {},
     "the RepeatStart block at offset %s is inside the loop that starts at offset %s: passed over, "
     "loops do not nest"},
    {Message::VocUnmatchedLoopEnd,
     0,
     {},
     "the RepeatEnd block at offset %s closes no loop: passed over"},
    {Message::VocUnknownBlockType,
     0,
     {},
     "the block at offset %s has the unknown type %s: passed over"},
    {Message::VocPartialFrame,
     0,
     {},
     "the sound of the block at offset %s ends inside a frame: its %s bytes are left out"},
    {Message::VocAdpcmChannels,
     0,
     {},
     "the block at offset %s holds ADPCM of %s channels (1 or 2 are decoded): passed over"},
    {Message::VocRateOutOfRange,
     0,
     {},
     "the block at offset %s claims %s Hz, outside 1000 to 1000000 Hz: damaged, passed over"},
    {Message::VocLoopBodyTooLong,
     0,
     {},
     "the loop at offset %s has a body of more than %s MiB, which cannot be read again from a "
     "pipe: played once"},
    {Message::WaveDataPastEnd,
     0,
     {},
     "the data chunk claims %s bytes, %s more than the file holds: read to the end of the file"},
    {Message::WaveChunkPastEnd, 0, {}, "the chunk at offset %s runs past the end of the file"},
    {Message::WaveDataCut,
     0,
     {},
     "the data chunk claims %s bytes, the file holds %s: the samples present are kept"},
    {Message::WavePartialFrame, 0, {}, "the data end inside a frame: its %s bytes are left out"},
    {Message::WaveListedPartialFrame,
     0,
     {},
     "the data end %s bytes into a frame of %s bytes: those bytes are left out"},
    {Message::WaveNoFormat, 0, {}, "there is no format chunk before the data"},
    {Message::WaveNoData, 0, {}, "there is no data chunk"},
    {Message::WaveChunksAfterDataFromPipe,
     0,
     {},
     "chunks after the data are not read from a pipe: markers, text or loops in them are left out"},
    {Message::WaveDamagedBlock, 0, {}, "%s damaged block passed over, the first at offset %s"},
    {Message::WaveDamagedBlocks, 0, {}, "%s damaged blocks passed over, the first at offset %s"},
    {Message::MetadataNote, 0, {}, "%s"},
    {Message::MoreWarnings, 0, {}, "%s more warnings of the kind %s"},
    {Message::OptionNeedsValue, 0, {}, "option '%s' needs a value"},
    {Message::InvalidShortOption, 0, {}, "invalid option -- '%s'"},
    {Message::UnrecognizedOption, 0, {}, "unrecognized option '%s'"},
    {Message::AmbiguousOption, 0, {}, "option '%s' is ambiguous; possibilities: %s"},
    {Message::InvalidOptionValue, 0, {}, "invalid value '%s' for %s (%s)"},
    {Message::JsonNeedsInfo, 0, {}, "--json is the form of --info: give --info --json FILE..."},
    {Message::ShortNeedsInfo, 0, {}, "--short is a form of --info: give --info --short FILE..."},
    {Message::InfoNeedsFile, 0, {}, "--info needs a FILE (or - for standard input)"},
    {Message::YesWithNoClobber, 0, {}, "-y and -n cannot be given together"},
    {Message::SignatureTwice, 0, {}, "--signature and --signature-from cannot be given together"},
    {Message::SignatureNotVoc,
     0,
     {},
     "%s: not a VOC file: --signature-from takes the signature of a VOC file"},
    {Message::SignatureEnvironment,
     0,
     {},
     "invalid SONCONV_VOC_SIGNATURE '%s' (19 printable ASCII characters)"},
    {Message::OldWithSixteenBits,
     0,
     {},
     "--old writes 8-bit PCM only: -b 16, 24 or 32 cannot be given with it"},
    {Message::OldWithCompanding,
     0,
     {},
     "--old writes 8-bit PCM only: -e alaw and -e mulaw cannot be given with it"},
    {Message::OldWithWideCoding,
     0,
     {},
     "--old writes 8-bit PCM only: -e signed-integer and -e floating-point cannot be given "
     "with it"},
    {Message::BitsWithCompanding,
     0,
     {},
     "-b sets the width of PCM: it cannot be given with -e alaw or -e mulaw"},
    {Message::BitsWithFloat,
     0,
     {},
     "-e floating-point writes 32-bit float: -b can only be 32 with it"},
    {Message::SignedEightBits,
     0,
     {},
     "8-bit PCM is unsigned in WAVE and VOC files: -e signed-integer takes -b 16, 24 or 32"},
    {Message::UnsignedWide,
     0,
     {},
     "PCM wider than 8 bits is signed in WAVE and VOC files: -e unsigned-integer takes -b 8"},
    {Message::Adpcm8WithBits,
     0,
     {},
     "-b sets the width of PCM: it cannot be given with the 8-bit ADPCMs (-e adpcm8-...)"},
    {Message::Adpcm8WithStereo,
     0,
     {},
     "the 8-bit ADPCMs (-e adpcm8-...) hold one channel: -c 2 cannot be given with them"},
    {Message::Adpcm8WithDither,
     0,
     {},
     "--dither cannot be given with the 8-bit ADPCMs (-e adpcm8-...): their own error dwarfs "
     "a dither"},
    {Message::MissingInput, 0, {}, "missing INPUT"},
    {Message::ExtraOperand,
     0,
     {},
     "extra operand '%s' (give -d DIR to convert several INPUTs into DIR)"},
    {Message::RecursiveNeedsDirectory, 0, {}, "-R needs -d DIR, the directory the tree is made in"},
    {Message::StandardInputInBatch,
     0,
     {},
     "- (standard input) cannot be one of the INPUTs of -d: convert it alone"},
    {Message::SharedOutput, 0, {}, "%s: the output of both %s and %s: nothing is converted"},
    {Message::BatchSummary, 0, {}, "%s converted, %s skipped, %s failed"},
    {Message::StandardInputNeedsOutput,
     0,
     {},
     "reading standard input needs OUTPUT (a file, or - for standard output)"},
    {Message::UnknownExtension,
     0,
     {},
     "%s: the extension '%s' names neither a WAVE nor a VOC file: give -t wav or -t voc"},
    {Message::SoundToTerminal,
     0,
     {},
     "sound is not written to a terminal: redirect standard output, or give -t wav or -t voc "
     "to write it anyway"},
    {Message::HelpHead,
     0,
     {},
     "Usage: sonconv [OPTION]... INPUT [OUTPUT]\n"
     "  or:  sonconv [OPTION]... -d DIR INPUT...\n"
     "  or:  sonconv --info [--json] [--short] FILE...\n"
     "Convert a RIFF WAVE file to a VOC file, or a VOC file to a WAVE file, or show\n"
     "what each FILE holds.\n"
     "\n"
     "INPUT is a file or - (standard input); its kind is told by its content.\n"
     "OUTPUT is a file or - (standard output); its kind comes from -t, else from its\n"
     "extension, else it is the other kind. Without OUTPUT the output is INPUT with\n"
     "its extension replaced.\n"
     "\n"},
    {Message::HelpTail,
     0,
     {},
     "\n"
     "Exit status: 0 converted (perhaps with warnings), 1 failed, 2 bad usage.\n"},
    {Message::Version, 0, {}, "sonconv 1.0.0\n"},
});

// Each identifier has its entry, in its place: a new identifier without one fails to compile.
constexpr bool inOrder() {
    // The loop relies on the enum giving no explicit values, so that its identifiers count up from
    // 0 in the order they are declared. If every entry passes, the ids are exactly 0, 1, 2 and so
    // on, which also rules out a duplicate or a gap between two entries.
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        // Two swapped neighbours are enough to fail: FileSystemError has the value 3 and
        // CannotRead the value 4, so with their entries exchanged the test at i = 3 would find 4
        // and return false.
        if (static_cast<std::size_t>(kMessages[i].id) != i) {
            return false;
        }
    }
    // The loop sees only the entries that exist, so a table that stops too early would pass it;
    // the size catches that. Values start at 0, hence the + 1: with a last identifier of value 2
    // the table needs 3 entries. This holds only while Version stays the last identifier. One
    // declared after it without an entry would go unnoticed here, so new identifiers belong before
    // it.
    return kMessages.size() == static_cast<std::size_t>(Message::Version) + 1;
}
// Being evaluated by the compiler, this costs nothing at run time, but it needs both kMessages and
// inOrder() to stay constexpr. It looks at the ids and their number only. Whether a text has as
// many places as its callers pass arguments is not checked here, nor is anything in kWarningNames.
static_assert(inOrder(), "the message table holds one entry per identifier, in order");

// The stable names of the warnings' kinds; several lines may share one.
struct WarningName {
    // The key of the search. One row per identifier is enough: the search stops at the first
    // match, so a second row for the same id would have no effect.
    Message id;
    // Views a string literal, which lives as long as the program, so warningName() can return it
    // without copying. A view of a temporary string would dangle.
    std::string_view name;
};

// Rows are found by id, so their order does not affect the result, and nothing ties them to the
// order of the enum. Names are shared where several lines tell of one kind of trouble:
// VocUnknownCoding, VocRateZero and VocNoChannels all give "unknownCoding", and "partialFrame"
// serves both VOC and WAVE. Since --info --json gives these names out, changing one alters what
// its readers see, while the wording in kMessages can change without touching them. A new warning
// that should have its own name needs a row here as well as its entry above.
constexpr WarningName kWarningNames[] = {
    {Message::FirstTwoChannels, "channelsLeftOut"},
    {Message::TooManyEventsBeforeSound, "eventsLeftOut"},
    {Message::NoSoundBlock, "noSound"},
    {Message::SoundFormatChanged, "formatChanged"},
    {Message::SoundReduced, "soundReduced"},
    {Message::OldLayoutRate, "oldLayoutRate"},
    {Message::VocHeaderSize, "headerSize"},
    {Message::VocVersionCheck, "versionCheck"},
    {Message::VocCutInFields, "fileCut"},
    {Message::VocCutInBlock, "fileCut"},
    {Message::VocSoxSixteenBitLength, "shortSixteenBitLength"},
    {Message::VocMissingTerminator, "missingTerminator"},
    {Message::VocLoopNotClosed, "loopNotClosed"},
    {Message::VocLengthPastEnd, "lengthPastEnd"},
    {Message::VocLongFixedBlock, "longFixedBlock"},
    {Message::VocShortFixedBlock, "shortFixedBlock"},
    {Message::VocShortBlock, "shortBlock"},
    {Message::VocUnknownCoding, "unknownCoding"},
    {Message::VocRateZero, "unknownCoding"},
    {Message::VocNoChannels, "unknownCoding"},
    {Message::VocContinueBeforeSound, "continueBeforeSound"},
    {Message::VocNestedLoop, "nestedLoop"},
    {Message::VocUnmatchedLoopEnd, "unmatchedLoopEnd"},
    {Message::VocUnknownBlockType, "unknownBlockType"},
    {Message::VocPartialFrame, "partialFrame"},
    {Message::VocAdpcmChannels, "adpcmChannels"},
    {Message::VocRateOutOfRange, "rateOutOfRange"},
    {Message::VocLoopBodyTooLong, "loopBodyTooLong"},
    {Message::WaveDataPastEnd, "dataPastEnd"},
    {Message::WaveChunkPastEnd, "chunkPastEnd"},
    {Message::WaveDataCut, "dataCut"},
    {Message::WavePartialFrame, "partialFrame"},
    {Message::WaveListedPartialFrame, "partialFrame"},
    {Message::WaveNoFormat, "noFormat"},
    {Message::WaveNoData, "noData"},
    {Message::WaveChunksAfterDataFromPipe, "chunksAfterData"},
    {Message::WaveDamagedBlock, "damagedBlocks"},
    {Message::WaveDamagedBlocks, "damagedBlocks"},
    {Message::MetadataNote, "metadata"},
};

}  // namespace

// A plain scan from the first row, comparing ids. WaveDamagedBlock and WaveDamagedBlocks differ
// only in the singular and plural of their text, and each has its own row, so both come out as
// "damagedBlocks" whatever the count.
std::string_view warningName(Message id) {
    for (const WarningName& entry : kWarningNames) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    // Reached by every identifier without a row, such as the failure SystemError or the summary
    // line MoreWarnings. The caller thus gets a usable, non-empty name and needs no check for a
    // missing one, but a forgotten row makes no noise either.
    return "other";
}

// kMessages is local to this file, so this is how other files reach it. The span copies nothing
// and stays valid for the whole run, because the array has static storage; its entries are const
// and cannot be changed through it.
std::span<const MessageEntry> messageTable() {
    return kMessages;
}

// The arguments fill the places of the text from left to right. VocCutInBlock has two, the offset
// and the missing bytes: given 1024 and 12, it tells of a block at offset 1024 that is 12 bytes
// short, and exchanging them would still compile but tell something false. Texts without places,
// such as NoSound, use the empty default. The list's elements live only until the caller's full
// expression ends, so they must be used during the call and not kept; the returned string owns its
// characters.
std::string messageText(Message id, std::initializer_list<base::MessageArgument> arguments) {
    return base::messageLine(messageTable(), id, arguments);
}

}  // namespace sonconv
