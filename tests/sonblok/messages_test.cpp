// The message table: every entry prints its exact line.

#include "sonblok/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/harness.h"

namespace sonblok {
namespace {

// Prints the message numbered by the first argument, each of its slots filled by its kind:
// the second argument (or "bell.wav") as a name, 7 as a number.
int printProbe(platform::Platform& platform, const std::vector<std::string>& arguments) {
    const std::string name = arguments.size() > 1 ? arguments[1] : "bell.wav";
    // The number is the enumerator's value in decimal, as both callers below pass it. The cast
    // checks no range, and std::stoi throws on text that does not begin with a number.
    const Message id = static_cast<Message>(std::stoi(arguments[0]));
    const MessageEntry& entry = base::findMessage(messageTable(), id);
    std::vector<base::MessageArgument> values;
    // The kinds are taken from the entry's own text, so the probe needs no second list of which
    // message takes what. DataCutShort, for example, gives a name and two numbers, and its
    // expected line reads "BELL.WAV holds 7 bytes of data, not 7".
    for (const base::ArgumentKind kind : base::messageSlots(entry.text).kinds) {
        if (kind == base::ArgumentKind::Text) {
            values.emplace_back(name);
        } else {
            // Unsigned, and the same value for all number slots: swapping two numbers within a
            // message would not show in the output.
            values.emplace_back(7u);
        }
    }
    // The number of arguments in a braced list is fixed in the source, so a list built at run time
    // has to be spread over one case per length.
    switch (values.size()) {
        case 0:
            printMessage(platform, id);
            break;
        case 1:
            printMessage(platform, id, {values[0]});
            break;
        case 2:
            printMessage(platform, id, {values[0], values[1]});
            break;
        // Reads values[2], so it relies on the cases above having taken the lengths 0 to 2. A
        // message with a fourth slot would need a case of its own, as this one passes three
        // values.
        default:
            printMessage(platform, id, {values[0], values[1], values[2]});
            break;
    }
    return 0;
}

// Has the signature that harness::runInProcess expects of an entry point, and puts runProgram
// around the probe.
int probeEntry(platform::Platform& platform, const std::vector<std::string>& arguments) {
    return platform::runProgram(platform, arguments, printProbe);
}

// Rows are looked up by id, so their order need not follow that of the table.
struct ExpectedMessage {
    Message id;
    std::string output;  // with the name "bell.wav"
};

TEST(MessageTable, EveryEntryPrintsItsExactLine) {
    // The probe passes the name in lower case, so capitals in a row show that the message itself
    // upper-cases that slot. OverwriteQuestion and CannotConvert print the name as given.
    const std::vector<ExpectedMessage> expected{
        {Message::OpenFailed, "\nSONBLOK: error 1000: Error opening file BELL.WAV.\n"},
        {Message::NotFound, "\nSONBLOK: error 1002: File  BELL.WAV not found.\n"},
        {Message::ReadFailed, "\nSONBLOK: error 1003: Error reading file BELL.WAV.\n"},
        {Message::DiskFull, "\nSONBLOK: error 1010: No space left on device.\n"},
        {Message::OverwriteQuestion,
         "\nSONBLOK: Warning : 1011: bell.wav exists, do you want to overwrite it ? (Y/N)"},
        {Message::NoMemory, "\nSONBLOK: error 2000: Error allocating memory.\n"},
        {Message::WaveCorrupted,
         "\nSONBLOK: error 3002: Wave file corrupted, cannot proceed in conversion.\n"},
        {Message::NotRiff, "\nSONBLOK: error 4010: BELL.WAV is not a RIFF file.\n"},
        {Message::NotWave, "\nSONBLOK: error 4011: BELL.WAV is not a WAVE file.\n"},
        {Message::CompressedTo8Bit,
         "\nSONBLOK: error 4012: Cannot convert compressed 16 bit data to 8 bit data.\n"},
        // The name is upper-cased by the caller, so that the reason is printed as formed.
        {Message::CannotConvert,
         "\nSONBLOK: error 4013: bell.wav has a WAVE format that cannot be converted: bell.wav.\n"},
        {Message::WriteFailed, "Error writing file BELL.WAV.\n"},
        {Message::MemoryNotEnough, "memory not enough\n"},
        {Message::ConversionFailed, "Error occurred in conversion.\n"},
        {Message::WriteFileError, "write file error\n"},
        {Message::InsufficientDiskSpace, "insufficient disk space\n"},
        {Message::Banner,
         "Quavrine WAVE to VOC Conversion Utility Version 2.12\n"
         "Copyright (c) Quavrine. All rights reserved.\n"
         "Converts RIFF WAVE files into Quavrine voice files.\n\n"},
        {Message::Version, "Quavrine WAVE to VOC Conversion Utility Version 2.12\n"},
        {Message::UsageLine, "Usage : SONBLOK <inFile.WAV> [outFile.VOC] [/8 ] [/O] [/?]\n\n"},
        {Message::HelpLines,
         "        <inFile> is a WAVE file. Converted file will be named inFile.VOC.\n"
         "        [outFile] name of the VOC file. Default to inFile.VOC\n"
         "        /O to generate old VOC file format. Default is new file format.\n"
         "        /8 to convert 16 bits WAVE to 8 bits VOC.\n"
         "        Default is original number of bits used in WAVE.\n"},
        // The probe gives the name twice, then the number 7.
        {Message::Progress, "BELL.WAV -> BELL.WAV 7 % \r"},
        {Message::Completion, "BELL.WAV -> BELL.WAV done.\n"},
        {Message::LineEnd, "\n"},
        {Message::DirectoryGone, "SONBLOK: the current directory no longer exists.\n"},
        {Message::DataCutShort,
         "\nSONBLOK: Warning : 1012: BELL.WAV holds 7 bytes of data, not 7; those are "
         "converted.\n"},
        {Message::ReasonFormatTag, "format tag 7"},
        {Message::ReasonExtensibleNotStandard, "format tag 65534"},
        {Message::ReasonExtensibleSubFormat, "format tag 65534, sub-format 7"},
        {Message::ReasonValidBits, "7 valid bits in 7-bit samples"},
        {Message::ReasonPcmBits, "7-bit PCM"},
        {Message::ReasonCompressedBits, "7-bit compressed data"},
        {Message::ReasonCompressedNotReducible, "7-bit compressed data cannot be reduced"},
        {Message::ReasonChannels, "7 channels"},
        {Message::ReasonRateZero, "a rate of 0 Hz"},
        {Message::ReasonOldLayoutRate, "a rate of 7 Hz; the old layout holds 3892 to 1000000 Hz"},
    };
    // Equal sizes, together with the match demanded for each entry below, mean that a new message
    // cannot be added without a row here.
    ASSERT_EQ(messageTable().size(), expected.size());
    std::set<int> numbers;
    for (const MessageEntry& entry : messageTable()) {
        // Several entries may share the number 0, so it is left out of the uniqueness check.
        if (entry.number != 0) {
            // The second member of insert's result is false when the set already holds the number,
            // which is how a duplicate shows.
            EXPECT_TRUE(numbers.insert(entry.number).second) << entry.number;
        }
        const auto match = std::find_if(expected.begin(), expected.end(),
                                        [&](const ExpectedMessage& e) { return e.id == entry.id; });
        // Must be an ASSERT: match is dereferenced below, and end() may not be.
        ASSERT_NE(match, expected.end()) << entry.text;
        harness::Sandbox sandbox;
        // Only the identifier is passed, so the probe falls back to the name "bell.wav" that the
        // expected lines are written with.
        const harness::RunResult result = harness::runInProcess(
            probeEntry, sandbox, {std::to_string(static_cast<int>(entry.id))});
        EXPECT_EQ(result.out, match->output);
    }
}

// Every identifier has its entry (the table does not build otherwise); its slots are well formed.
TEST(MessageTable, EveryIdentifierHasItsEntryWithWellFormedSlots) {
    // Relies on the enumerators running from 0 without gaps, with Count as the last one and itself
    // no message.
    for (int id = 0; id < static_cast<int>(Message::Count); ++id) {
        const MessageEntry& entry = base::findMessage(messageTable(), static_cast<Message>(id));
        EXPECT_EQ(static_cast<int>(entry.id), id);
        EXPECT_TRUE(base::messageSlots(entry.text).wellFormed) << entry.text;
    }
}

// The name holds what printf would read as conversions. Getting it back, merely upper-cased, shows
// that a filled-in value is not scanned for slots again. NotFound serves here because its one slot
// is a name.
TEST(MessageTable, NameWithPercentSignIsPrintedAsItStands) {
    harness::Sandbox sandbox;
    const std::string number = std::to_string(static_cast<int>(Message::NotFound));
    const harness::RunResult result =
        harness::runInProcess(probeEntry, sandbox, {number, "%s%n.wav"});
    EXPECT_EQ(result.out, "\nSONBLOK: error 1002: File  %S%N.WAV not found.\n");
}

}  // namespace
}  // namespace sonblok
