// vocdecode: decodes the sound blocks of a VOC file with sonconv's codecs and writes the raw
// samples to standard output: 16-bit little-endian for 16-bit PCM, A-law, mu-law and the 4-bit
// ADPCM, 8-bit unsigned for 8-bit PCM and the 8-bit ADPCMs. Every block is decoded in its own
// coding; the state of the 4-bit ADPCM runs on across the blocks of the file, that of an 8-bit
// ADPCM from a sound block through its SoundContinue blocks. Loops, silences and
// every other block are passed over. Lets the checks against FFmpeg test the codecs on files.
//
// usage: vocdecode FILE.voc

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "codecs/adpcm4.h"
#include "codecs/adpcm8.h"
#include "codecs/g711.h"
#include "formats/bytes.h"
#include "formats/voc.h"

namespace {

struct Sound {
    unsigned coding = 0;  // a NewSoundData codec; pack methods 1-3 count as codecs 1-3
    unsigned channels = 1;
};

struct Decoders {
    codecs::Adpcm4State adpcm4;
    codecs::PackedAdpcmState packed;
    std::vector<std::int16_t> wide;
    std::vector<std::uint8_t> narrow;
};

void decode(const Sound& sound, std::span<const std::uint8_t> bytes, Decoders& decoders) {
    if (sound.coding == formats::kCodecPcm8) {
        decoders.narrow.insert(decoders.narrow.end(), bytes.begin(), bytes.end());
    } else if (sound.coding == formats::kCodecPcm16) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            decoders.wide.push_back(static_cast<std::int16_t>(formats::loadLe16(bytes, i)));
        }
    } else if (sound.coding == formats::kCodecAlaw) {
        codecs::decodeAlaw(bytes, decoders.wide);
    } else if (sound.coding == formats::kCodecMulaw) {
        codecs::decodeMulaw(bytes, decoders.wide);
    } else if (sound.coding == formats::kCodecAdpcm) {
        codecs::decodeAdpcm4(bytes, sound.channels, decoders.adpcm4, decoders.wide);
    } else if (const auto kind = codecs::packedAdpcmKindFor(sound.coding)) {
        codecs::decodePackedAdpcm8(*kind, bytes, sound.channels, decoders.packed, decoders.narrow);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vocdecode FILE.voc\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const std::span<const std::uint8_t> bytes(file);
    if (!formats::isVocFile(bytes)) {
        std::fprintf(stderr, "vocdecode: %s: not a VOC file\n", argv[1]);
        return 1;
    }
    Decoders decoders;
    Sound sound;
    unsigned extendedChannels = 0;
    std::size_t at = formats::loadLe16(bytes, 20);
    while (at + formats::kBlockHeaderSize <= bytes.size() && bytes[at] != 0) {
        const auto type = static_cast<formats::VocBlockType>(bytes[at]);
        const std::size_t start = at + formats::kBlockHeaderSize;
        const std::size_t length =
            std::min<std::size_t>(formats::loadLe24(bytes, at + 1), bytes.size() - start);
        const auto body = bytes.subspan(start, length);
        if (type == formats::VocBlockType::SoundData && length >= formats::kSoundDataFixedSize) {
            sound = {formats::decodeSoundDataFixed(body).packMethod,
                     extendedChannels != 0 ? extendedChannels : 1};
            extendedChannels = 0;
            // A sound block starts an 8-bit ADPCM stream afresh; SoundContinue goes on.
            decoders.packed = {};
            decode(sound, body.subspan(formats::kSoundDataFixedSize), decoders);
        } else if (type == formats::VocBlockType::SoundContinue) {
            decode(sound, body, decoders);
        } else if (type == formats::VocBlockType::Extended) {
            extendedChannels = (formats::decodeExtendedBody(body).mode & 1) != 0 ? 2 : 1;
        } else if (type == formats::VocBlockType::NewSoundData &&
                   length >= formats::kNewSoundDataFixedSize) {
            const auto fixed = formats::decodeNewSoundDataFixed(body);
            sound = {fixed.codec, fixed.channelCount == 2 ? 2U : 1U};
            decoders.packed = {};
            decode(sound, body.subspan(formats::kNewSoundDataFixedSize), decoders);
        }
        at = start + length;
    }
    std::vector<std::uint8_t> out(2 * decoders.wide.size());
    for (std::size_t i = 0; i < decoders.wide.size(); ++i) {
        formats::storeLe16(out, 2 * i, static_cast<std::uint16_t>(decoders.wide[i]));
    }
    out.insert(out.end(), decoders.narrow.begin(), decoders.narrow.end());
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fclose(stdout) == 0 ? 0 : 1;
}
