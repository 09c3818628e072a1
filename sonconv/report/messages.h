#pragma once
// The command's lines, in one table: each is found by its identifier and filled with typed
// arguments by the shared line former. Failures and warnings travel as records that name their
// line (problems.h) and are formed here where they leave the program.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/message_table.h"

namespace sonconv {

enum class Message {
    TryHelp,
    ReplaceQuestion,
    // Failures of a run, each after the name of its subject.
    SystemError,
    FileSystemError,
    CannotRead,
    NeitherKind,
    SameFile,
    Exists,
    NoDataChunk,
    NoFormatChunk,
    CannotConvert,
    PastMaxDuration,
    WaveTooLarge,
    MaxDurationReached,
    Adpcm8Mono,
    NoSound,
    InfoCannotOpen,
    InfoReadError,
    InfoNeitherKind,
    // The output's place.
    ReadOnlyTarget,
    DeviceNeedsYes,
    LinkDirectoryMissing,
    CannotCreateTemporary,
    TooManyChannelsForVoc,
    RateOutOfRange,
    RateChannels,
    RateCannotStart,
    WriterFailed,
    CannotWrite,
    CannotSetMode,
    CannotRename,
    RateNotInOldLayout,
    WavePast4GiB,
    SameKindNeedsType,
    VocCannotHold,
    WaveCannotHold,
    OldLayoutForWave,
    KeepForWave,
    // Warnings about a file, each after the file's name.
    FirstTwoChannels,
    TooManyEventsBeforeSound,
    NoSoundBlock,
    SoundFormatChanged,
    SoundReduced,
    OldLayoutRate,
    VocHeaderSize,
    VocVersionCheck,
    VocCutInFields,
    VocCutInBlock,
    VocSoxSixteenBitLength,
    VocWrappedLength,
    VocMissingTerminator,
    VocLoopNotClosed,
    VocLengthPastEnd,
    VocLongFixedBlock,
    VocShortFixedBlock,
    VocShortBlock,
    VocUnknownCoding,
    VocRateZero,
    VocNoChannels,
    VocContinueBeforeSound,
    VocNestedLoop,
    VocUnmatchedLoopEnd,
    VocUnknownBlockType,
    VocPartialFrame,
    VocAdpcmChannels,
    VocRateOutOfRange,
    VocLoopBodyTooLong,
    WaveDataPastEnd,
    WaveDataSizeZero,
    WaveChunkPastEnd,
    WaveDataCut,
    WavePartialFrame,
    WaveListedPartialFrame,
    WaveNoFormat,
    WaveNoData,
    WaveChunksAfterDataFromPipe,
    WaveDamagedBlock,
    WaveDamagedBlocks,
    MetadataNote,
    MetadataMarkersCapped,
    MetadataTextCapped,
    MetadataLoopsCapped,
    MetadataMarkerPastEnd,
    MetadataLoopPastEnd,
    MetadataChunkTooLarge,
    MetadataSecondCueChunk,
    MetadataSecondComment,
    MetadataCommentCut,
    MetadataSecondSamplerChunk,
    MetadataSamplerOtherLoop,
    MetadataSamplerOtherLoops,
    MetadataCuePointPastEnd,
    MetadataSamplerLoopBackward,
    MetadataSamplerLoopPastEnd,
    MetadataSamplerLoopTooLong,
    MetadataLoopOverlaps,
    MetadataCuePointLeftAtEnd,
    MetadataCuePointsLeftAtEnd,
    MetadataLoopReachesEnd,
    MetadataLoopLeftAtEnd,
    MetadataLoopsLeftAtEnd,
    // Warnings about what an output cannot hold, each after the output's name.
    WaveEventsOnPipe,
    WaveEventsPast4GiB,
    MoreWarnings,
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
    RecursiveNeedsDirectory,
    StandardInputInBatch,
    SharedOutput,
    BatchSummary,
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

/// The stable name of a warning's kind, as --info --json gives it ("fileCut"); "other" for an
/// identifier that is not a warning.
std::string_view warningName(Message id);

}  // namespace sonconv
