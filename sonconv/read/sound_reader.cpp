/*
 * Tells the two kinds of input apart by their leading bytes, checking the length before it
 * compares the RIFF tags, and otherwise names no kind.
 */
#include "sonconv/read/sound_reader.h"

#include "formats/voc.h"
#include "formats/wave.h"

namespace sonconv {

std::optional<FileKind> detectKind(std::span<const std::uint8_t> head) {
    if (head.size() >= formats::kRiffPreambleSize && formats::tagAt(head, 0, formats::kRiffTag) &&
        formats::tagAt(head, 8, formats::kWaveTag)) {
        return FileKind::Wave;
    }
    if (formats::isVocFile(head)) {
        return FileKind::Voc;
    }
    return std::nullopt;
}

}  // namespace sonconv
