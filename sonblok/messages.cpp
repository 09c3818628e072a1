#include "sonblok/messages.h"

#include <array>
#include <string>

#include "platform/text.h"

namespace sonblok {

namespace {

constexpr std::array<MessageEntry, 16> kMessages{{
    {Message::OpenFailed, 1000, false, true, "Error opening file %s.\n"},
    {Message::NotFound, 1002, false, true, "File  %s not found.\n"},
    {Message::ReadFailed, 1003, false, true, "Error reading file %s.\n"},
    {Message::DiskFull, 1010, false, false, "No space left on device.\n"},
    {Message::OverwriteQuestion, 1011, true, false,
     "%s exists, do you want to overwrite it ? (Y/N)"},
    {Message::NoMemory, 2000, false, false, "Error allocating memory.\n"},
    {Message::WaveCorrupted, 3002, false, false,
     "Wave file corrupted, cannot proceed in conversion.\n"},
    {Message::NotRiff, 4010, false, true, "%s is not a RIFF file.\n"},
    {Message::NotWave, 4011, false, true, "%s is not a WAVE file.\n"},
    {Message::CompressedTo8Bit, 4012, false, false,
     "Cannot convert compressed 16 bit data to 8 bit data.\n"},
    {Message::CannotConvert, 4013, false, true, "%s has a WAVE format that cannot be converted.\n"},
    {Message::WriteFailed, 0, false, true, "Error writing file %s.\n"},
    {Message::MemoryNotEnough, 0, false, false, "memory not enough\n"},
    {Message::ConversionFailed, 0, false, false, "Error occurred in conversion.\n"},
    {Message::WriteFileError, 0, false, false, "write file error\n"},
    {Message::InsufficientDiskSpace, 0, false, false, "insufficient disk space\n"},
}};

const MessageEntry& entryFor(Message id) {
    for (const MessageEntry& entry : kMessages) {
        if (entry.id == id) {
            return entry;
        }
    }
    return kMessages.front();
}

}  // namespace

std::span<const MessageEntry> messageTable() {
    return kMessages;
}

void printMessage(platform::Platform& platform, Message id, std::string_view name) {
    const MessageEntry& entry = entryFor(id);
    std::string line;
    if (entry.number != 0) {
        line = platform::formatText(
            entry.warning ? "\nSONBLOK: Warning : %d: " : "\nSONBLOK: error %d: ", entry.number);
    }
    // The name is put in by hand rather than by formatting, so a "%" in a file name is
    // printed as it stands.
    const std::string_view text = entry.text;
    const std::size_t slot = text.find("%s");
    if (slot == std::string_view::npos) {
        line += text;
    } else {
        line += text.substr(0, slot);
        line += entry.upperCaseName ? platform::toUpperAscii(std::string(name)) : name;
        line += text.substr(slot + 2);
    }
    platform.writeOut(line);
}

void reportReadError(platform::Platform& platform, const ConversionJob& job) {
    printMessage(platform, Message::ReadFailed, job.inFile);
}

void reportWriteError(platform::Platform& platform, const ConversionJob& job) {
    printMessage(platform, Message::WriteFailed, job.targetPath);
}

void printBanner(platform::Platform& platform) {
    platform.writeOut(
        "Quavrine WAVE to VOC Conversion Utility Version 2.12\n"
        "Copyright (c) Quavrine. All rights reserved.\n"
        "Converts RIFF WAVE files into Quavrine voice files.\n\n");
}

void printUsageLine(platform::Platform& platform) {
    platform.writeOut("Usage : SONBLOK <inFile.WAV> [outFile.VOC] [/8 ] [/O] [/?]\n\n");
}

void printHelpLines(platform::Platform& platform) {
    platform.writeOut(
        "        <inFile> is a WAVE file. Converted file will be named inFile.VOC.\n"
        "        [outFile] name of the VOC file. Default to inFile.VOC\n"
        "        /O to generate old VOC file format. Default is new file format.\n"
        "        /8 to convert 16 bits WAVE to 8 bits VOC.\n"
        "        Default is original number of bits used in WAVE.\n");
}

}  // namespace sonblok
