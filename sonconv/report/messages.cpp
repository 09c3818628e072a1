#include "sonconv/report/messages.h"

#include <array>

namespace sonconv {

namespace {

constexpr auto kMessages = std::to_array<MessageEntry>({
    {Message::TryHelp, 0, {}, "Try 'sonconv --help' for more information.\n"},
    {Message::ReplaceQuestion, 0, {}, "sonconv: replace '%s'? [y/N] "},
    {Message::Exists, 0, {}, "%s exists (give -y to replace it)"},
    {Message::SameFile, 0, {}, "%s: INPUT and OUTPUT are the same file (%s)"},
    {Message::NeitherKind, 0, {}, "%s: neither a RIFF WAVE file nor a VOC file"},
    {Message::CannotRead, 0, {}, "%s: cannot read: %s"},
    {Message::SystemError, 0, {}, "%s: %s"},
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
    {Message::NoDataChunk, 0, {}, "%s: no data chunk: the file holds no samples"},
    {Message::NoFormatChunk, 0, {}, "%s: no format chunk before the data chunk"},
    {Message::CannotConvert, 0, {}, "%s: %s: cannot be converted"},
    {Message::PastMaxDuration,
     0,
     {},
     "%s: the output would last %s, more than the %s --max-duration allows"},
    {Message::WaveTooLarge,
     0,
     {},
     "%s: the WAVE file would hold %s MiB, past the 4 GiB its sizes can hold: give -b 8, "
     "-c 1 or a lower -r, write a VOC file, or write to a pipe"},
    {Message::MaxDurationReached,
     0,
     {},
     "%s: the output passes the %s seconds that --max-duration allows: stopped"},
    {Message::OldLayoutRate,
     0,
     {},
     "%s: %s Hz is written as %s Hz, the nearest rate of the old layout"},
    {Message::Adpcm8Mono,
     0,
     {},
     "%s: %u channels; the 8-bit ADPCMs hold one channel: give -c 1 to mix the channels"},
    {Message::ReadOnlyTarget, 0, {}, "%s: read-only; not replaced"},
    {Message::DeviceNeedsYes, 0, {}, "%s is a device: give -y to write to it"},
    {Message::LinkDirectoryMissing,
     0,
     {},
     "%s: a symbolic link to '%s', whose directory does not exist"},
    {Message::CannotCreateTemporary, 0, {}, "%s: cannot create a temporary file beside %s: %s"},
    {Message::NoSound, 0, {}, "%s: the input holds no sound: nothing is written"},
    {Message::SoundReduced,
     0,
     {},
     "%s: %s: %s Hz, %s channels, %s reduced to the output's %s Hz, %s channels, %s (those of "
     "the first sound): give %s to keep it"},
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
    {Message::ExtraOperand, 0, {}, "extra operand '%s'"},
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
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        if (static_cast<std::size_t>(kMessages[i].id) != i) {
            return false;
        }
    }
    return kMessages.size() == static_cast<std::size_t>(Message::Version) + 1;
}
static_assert(inOrder(), "the message table holds one entry per identifier, in order");

}  // namespace

std::span<const MessageEntry> messageTable() {
    return kMessages;
}

std::string messageText(Message id, std::initializer_list<base::MessageArgument> arguments) {
    return base::messageLine(messageTable(), id, arguments);
}

}  // namespace sonconv
