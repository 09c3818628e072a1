#pragma once
// The command's fixed lines, in one table: each is found by its identifier and filled with
// typed arguments by the shared line former. Messages built from what a reader found (offsets,
// rates, codings) are formed where they are found.

#include <initializer_list>
#include <span>
#include <string>

#include "base/message_table.h"

namespace sonconv {

enum class Message {
    TryHelp,
    ReplaceQuestion,
    Exists,
    SameFile,
    NeitherKind,
    CannotRead,
    SystemError,
    SameKindNeedsType,
    VocCannotHold,
    WaveCannotHold,
    OldLayoutForWave,
    NoDataChunk,
    NoFormatChunk,
    CannotConvert,
    PastMaxDuration,
    WaveTooLarge,
    MaxDurationReached,
    OldLayoutRate,
    Adpcm8Mono,
    // The output's place.
    ReadOnlyTarget,
    DeviceNeedsYes,
    LinkDirectoryMissing,
    CannotCreateTemporary,
    NoSound,
    SoundReduced,
    // The command line.
    OptionNeedsValue,
    InvalidShortOption,
    UnrecognizedOption,
    AmbiguousOption,
    InvalidOptionValue,
    JsonNeedsInfo,
    ShortNeedsInfo,
    InfoNeedsFile,
    YesWithNoClobber,
    SignatureTwice,
    SignatureNotVoc,
    SignatureEnvironment,
    OldWithSixteenBits,
    OldWithCompanding,
    OldWithWideCoding,
    BitsWithCompanding,
    BitsWithFloat,
    SignedEightBits,
    UnsignedWide,
    Adpcm8WithBits,
    Adpcm8WithStereo,
    Adpcm8WithDither,
    MissingInput,
    ExtraOperand,
    StandardInputNeedsOutput,
    UnknownExtension,
    SoundToTerminal,
    HelpHead,
    HelpTail,
    Version,  // the last identifier
};

using MessageEntry = base::MessageEntry<Message>;

/// Every entry, one per identifier, in the order of the identifiers.
std::span<const MessageEntry> messageTable();

/// The line of `id` with `arguments`, as it is written (without "sonconv: " for the lines
/// that the diagnostics print with it).
std::string messageText(Message id, std::initializer_list<base::MessageArgument> arguments = {});

}  // namespace sonconv
