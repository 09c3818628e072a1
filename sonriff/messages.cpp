/*
 * Keeps the converter's texts in one table and prints them through the shared printer. Callers
 * name a message by its id and supply the slot arguments, so numbers, prefixes and wording can
 * change here without touching them.
 */
#include "sonriff/messages.h"

#include <array>

#include "common/message_printer.h"

namespace sonriff {

namespace {

// The slot takes the entry's number, so FileTooLarge comes out as "SONRIFF: error 1007 : WAVE file
// too large."
constexpr std::string_view kError = "SONRIFF: error %u : ";

// Entries with number 0 have no error number to show. Progress ends in a carriage return, so each
// block number is written over the last one; LineEnd, or the newline that opens the prefix of
// 3002, then leaves that line.
constexpr auto kMessages = std::to_array<MessageEntry>({
    {Message::FailToOpen, 1000, kError, "Fail to open %s\n"},
    {Message::FileNotFound, 1002, kError, "File not found \n"},
    {Message::DiskFull, 1006, kError, "Disk full.\n"},
    {Message::FileTooLarge, 1007, kError, "WAVE file too large.\n"},
    {Message::NotVocFile, 3000, kError, "%s : Not a VOC file\n"},
    {Message::VoiceFileCorrupted, 3002,
     "\nSONRIFF: error %u: ", "Voice file corrupted, cannot proceed in conversion.\n"},
    {Message::PassOverWarning, 0, "SONRIFF: Warning : ", "Pack data, skip \n"},
    {Message::InvalidSwitch, 0, {}, "invalid switch\n"},
    {Message::ExtraParameter, 0, {}, "extra parameter %s is ignored\n"},
    {Message::OverwriteQuestion, 0, {}, base::kOverwriteQuestionText},
    {Message::Converting, 0, {}, "Converting  %s\n"},
    {Message::Completion, 0, {}, base::kCompletionText},
    {Message::LineEnd, 0, {}, "\n"},
    {Message::Progress, 0, {}, "Processing voice data block %d \r"},
    {Message::Banner,
     0,
     {},
     "\nQuavrine VOC to WAVE file converter.   Version 2.02\n"
     "Copyright (c) Quavrine. All rights reserved.\n"
     "Converts Quavrine voice files into RIFF WAVE files.\n"
     "\n"},
    {Message::Version, 0, {}, "Quavrine VOC to WAVE file converter.   Version 2.02\n"},
    {Message::UsageLine,
     0,
     {},
     "Usage: SONRIFF <sourcefile> [targetfile] [/C] [/R] [/L] [/S] [/?]\n\n"},
    {Message::UsageRest,
     0,
     {},
     "where  /C[1|2]        : Channel, mono or stereo.\n"
     "       /R[11|22|44]   : Sampling Rate, default 11k.\n"
     "       /S[ON|OFF]     : Expand Silence, default off.\n"
     "       /L[ON|OFF]     : Expand repeat loop, default off.\n"},
    {Message::DirectoryGone, 0, {}, "SONRIFF: the current directory no longer exists.\n"},
    {Message::SwitchLooksLikePath,
     0,
     {},
     "A name that begins with \"/\" is taken as a switch: write it as C:/...\n"},
});
// Stops the build when an id of the enumeration has no entry or more than one; Count has to stay
// the last id for this to hold.
static_assert(base::hasOneEntryPerId(kMessages, Message::Count));

}  // namespace

// The span points into a constant of static lifetime, so it stays valid for the whole run.
std::span<const MessageEntry> messageTable() {
    return kMessages;
}

void printMessage(platform::Platform& platform, Message id,
                  std::initializer_list<base::MessageArgument> arguments) {
    common::printMessage(platform, messageTable(), id, arguments);
}

}  // namespace sonriff
