#include "sonconv/report/messages.h"

#include <array>

namespace sonconv {

namespace {

constexpr std::array<MessageEntry, 14> kMessages{{
    {Message::TryHelp, 0, {}, "Try 'sonconv --help' for more information.\n"},
    {Message::ReplaceQuestion, 0, {}, "sonconv: replace '%s'? [y/N] "},
    {Message::Exists, 0, {}, "%s exists (give -y to replace it)"},
    {Message::SameFile, 0, {}, "%s: INPUT and OUTPUT are the same file (%s)"},
    {Message::NeitherKind, 0, {}, "%s: neither a RIFF WAVE file nor a VOC file"},
    {Message::CannotRead, 0, {}, "%s: cannot read: %s"},
    {Message::SystemError, 0, {}, "%s: %s"},
    {Message::SameKindNeedsType, 0, {}, "give -t %s to write a %s file from a %s file"},
    {Message::EncodingForWave,
     0,
     {},
     "-e sets the coding of a VOC file: a WAVE file is written as PCM"},
    {Message::OldLayoutForWave,
     0,
     {},
     "--old is a layout of VOC files: it cannot be given for a WAVE file"},
    {Message::NoDataChunk, 0, {}, "%s: no data chunk: the file holds no samples"},
    {Message::NoFormatChunk, 0, {}, "%s: no format chunk before the data chunk"},
    {Message::CannotConvert, 0, {}, "%s: %s: cannot be converted"},
    {Message::Version, 0, {}, "sonconv 1.0.0\n"},
}};

}  // namespace

std::span<const MessageEntry> messageTable() {
    return kMessages;
}

std::string messageText(Message id, std::initializer_list<base::MessageArgument> arguments) {
    return base::messageLine(messageTable(), id, arguments);
}

}  // namespace sonconv
