#include "sonconv/read/voc_player.h"

#include <cstring>
#include <vector>

#include "codecs/adpcm4.h"
#include "codecs/adpcm8.h"
#include "formats/bytes.h"
#include "sonconv/convert/rate/resampler.h"

namespace sonconv {

namespace {

// Payload bytes taken at a time.
constexpr std::size_t kPieceSize = 256 * 1024;

std::string at(std::uint64_t offset) {
    return "the block at offset " + std::to_string(offset);
}

class Player {
  public:
    Player(VocScanner& scanner, Pipeline& pipeline, const VocPlayOptions& options,
           const Diagnostics& diagnostics, const std::string& inputName, Progress& progress)
        : scanner_(scanner),
          pipeline_(pipeline),
          options_(options),
          diagnostics_(diagnostics),
          inputName_(inputName),
          progress_(progress) {}

    bool run(std::string& error);

  private:
    void reportWarnings();
    bool playSound(const VocBlockRecord& block, bool continues);
    bool deliver(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                 const std::string& where);

    VocScanner& scanner_;
    Pipeline& pipeline_;
    const VocPlayOptions& options_;
    const Diagnostics& diagnostics_;
    const std::string& inputName_;
    Progress& progress_;
    std::size_t warningsShown_ = 0;

    // Bytes of a frame that a block ended inside of, for a SoundContinue block to complete.
    std::vector<std::uint8_t> carry_;
    std::vector<std::uint8_t> decodedBytes_;
    std::vector<std::int16_t> decoded16_;
    codecs::Adpcm4State adpcm4_;
    codecs::PackedAdpcmState adpcm8_;

    // The loop being played: passes still to come, and whether it is written once.
    bool inLoop_ = false;
    unsigned passesLeft_ = 0;
    bool loopWrittenOnce_ = false;
    std::uint64_t loopOffset_ = 0;
    // Whether the pass over the loop body played any sound or silence: a body without either
    // gives nothing however often it is played, and a small file could ask for 65,535 passes
    // over thousands of empty blocks.
    bool passPlayed_ = false;
};

// The warnings of the scanner that mean sound was lost: the file cut short, or a block
// passed over because it is damaged or of a kind that is not known.
bool losesSound(VocWarningKind kind) {
    switch (kind) {
        case VocWarningKind::LengthPastEnd:
        case VocWarningKind::FileCut:
        case VocWarningKind::UnknownBlockType:
        case VocWarningKind::UnknownCoding:
        case VocWarningKind::ShortBlock:
            return true;
        default:
            return false;
    }
}

void Player::reportWarnings() {
    const auto& warnings = scanner_.warnings();
    for (; warningsShown_ < warnings.size(); ++warningsShown_) {
        const VocWarning& warning = warnings[warningsShown_];
        if (losesSound(warning.kind)) {
            diagnostics_.loss(inputName_ + ": " + warning.message);
        } else {
            diagnostics_.warning(inputName_ + ": " + warning.message);
        }
    }
}

bool Player::deliver(const StreamFormat& format, std::span<const std::uint8_t> bytes,
                     const std::string& where) {
    const std::size_t frame = format.frameSize();
    if (!carry_.empty()) {
        const std::size_t need = std::min(frame - carry_.size(), bytes.size());
        carry_.insert(carry_.end(), bytes.begin(), bytes.begin() + static_cast<long>(need));
        bytes = bytes.subspan(need);
        if (carry_.size() < frame) {
            return true;
        }
        if (!pipeline_.sound(format, carry_, where)) {
            return false;
        }
        carry_.clear();
    }
    const std::size_t whole = bytes.size() / frame * frame;
    if (whole > 0 && !pipeline_.sound(format, bytes.first(whole), where)) {
        return false;
    }
    carry_.assign(bytes.begin() + static_cast<long>(whole), bytes.end());
    return true;
}

bool Player::playSound(const VocBlockRecord& block, bool continues) {
    if (!continues) {
        carry_.clear();
    }
    // A sound block sets the hardware up afresh and starts an 8-bit ADPCM stream with its own
    // reference byte; a SoundContinue block goes on with the state of the one before it.
    if (block.type != static_cast<std::uint8_t>(formats::VocBlockType::SoundContinue)) {
        adpcm8_ = {};
    }
    const VocSound& sound = block.sound;
    const bool adpcm = sound.coding == VocCoding::Adpcm4 || sound.coding == VocCoding::Adpcm8To4 ||
                       sound.coding == VocCoding::Adpcm8To3 || sound.coding == VocCoding::Adpcm8To2;
    if (adpcm && sound.channels > 2) {
        diagnostics_.loss(inputName_ + ": " + at(block.offset) + " holds ADPCM of " +
                          std::to_string(sound.channels) +
                          " channels (1 or 2 are decoded): passed over");
        return true;
    }
    if (sound.rate < kMinRate || sound.rate > kMaxRate) {
        // No sound is made at such a rate: it is a damaged field, and taken as the output's
        // rate it would turn a second of silence into gigabytes.
        diagnostics_.loss(inputName_ + ": " + at(block.offset) + " claims " +
                          std::to_string(sound.rate) +
                          " Hz, outside 1000 to 1000000 Hz: damaged, passed over");
        return true;
    }
    StreamFormat format;
    format.rate = sound.rate;
    format.channels = sound.channels;
    switch (sound.coding) {
        case VocCoding::Pcm8:
        case VocCoding::Adpcm8To4:
        case VocCoding::Adpcm8To3:
        case VocCoding::Adpcm8To2:
            format.coding = SampleCoding::Unsigned8;
            break;
        case VocCoding::Alaw:
            format.coding = SampleCoding::Alaw;
            break;
        case VocCoding::Mulaw:
            format.coding = SampleCoding::Mulaw;
            break;
        default:
            format.coding = SampleCoding::Signed16;
            break;
    }
    format.validBits = static_cast<std::uint16_t>(bytesPerSample(format.coding) * 8);
    const std::string where = at(block.offset);
    for (;;) {
        const auto piece = scanner_.readPayload(kPieceSize);
        if (piece.empty()) {
            return true;
        }
        progress_.update(scanner_.position());
        switch (sound.coding) {
            case VocCoding::Adpcm4:
                decoded16_.clear();
                codecs::decodeAdpcm4(piece, sound.channels, adpcm4_, decoded16_);
                decodedBytes_.resize(decoded16_.size() * 2);
                for (std::size_t i = 0; i < decoded16_.size(); ++i) {
                    formats::storeLe16(decodedBytes_, 2 * i,
                                       static_cast<std::uint16_t>(decoded16_[i]));
                }
                if (!deliver(format, decodedBytes_, where)) {
                    return false;
                }
                break;
            case VocCoding::Adpcm8To4:
            case VocCoding::Adpcm8To3:
            case VocCoding::Adpcm8To2:
                decodedBytes_.clear();
                codecs::decodePackedAdpcm8(*codecs::packedAdpcmKindFor(sound.codecValue), piece,
                                           sound.channels, adpcm8_, decodedBytes_);
                if (!deliver(format, decodedBytes_, where)) {
                    return false;
                }
                break;
            default:
                if (!deliver(format, piece, where)) {
                    return false;
                }
                break;
        }
    }
}

bool Player::run(std::string& error) {
    bool lastWasSound = false;
    while (true) {
        const auto block = scanner_.next();
        reportWarnings();
        if (!block) {
            break;
        }
        progress_.update(scanner_.position());
        bool ok = true;
        bool sound = false;
        switch (static_cast<formats::VocBlockType>(block->type)) {
            case formats::VocBlockType::SoundData:
            case formats::VocBlockType::NewSoundData:
            case formats::VocBlockType::SoundContinue: {
                const bool continues = block->type == static_cast<std::uint8_t>(
                                                          formats::VocBlockType::SoundContinue) &&
                                       lastWasSound;
                if (block->soundUsable) {
                    ok = playSound(*block, continues);
                    sound = true;
                    passPlayed_ = true;
                }
                break;
            }
            case formats::VocBlockType::Silence:
                if (options_.playSilence) {
                    ok = pipeline_.silence(block->silenceLength, block->silenceRate);
                    passPlayed_ = passPlayed_ || block->silenceLength > 0;
                }
                break;
            case formats::VocBlockType::Marker: {
                StreamEvent event;
                event.kind = StreamEvent::Kind::Marker;
                event.markerValue = block->markerValue;
                ok = pipeline_.event(std::move(event));
                break;
            }
            case formats::VocBlockType::Text: {
                StreamEvent event;
                event.kind = StreamEvent::Kind::Text;
                event.text = block->text;
                ok = pipeline_.event(std::move(event));
                break;
            }
            case formats::VocBlockType::RepeatStart:
                if (block->loop == VocLoopRole::Start) {
                    inLoop_ = true;
                    loopOffset_ = block->offset;
                    const bool endless = block->repeatCount == kVocEndlessLoop;
                    passesLeft_ = options_.playLoops && !endless ? block->repeatCount : 0;
                    loopWrittenOnce_ = passesLeft_ == 0;
                    passPlayed_ = false;
                    if (passesLeft_ > 0) {
                        // The RepeatEnd block that closes the body is recorded with it.
                        scanner_.beginLoop(options_.loopMemory + formats::kBlockHeaderSize);
                    } else {
                        // The body is written once: the loop is kept as an event around it.
                        StreamEvent event;
                        event.kind = StreamEvent::Kind::LoopStart;
                        event.repeatCount = block->repeatCount;
                        ok = pipeline_.event(std::move(event));
                    }
                }
                break;
            case formats::VocBlockType::RepeatEnd:
                if (block->loop == VocLoopRole::End && inLoop_) {
                    if (!passPlayed_) {
                        passesLeft_ = 0;
                    }
                    if (passesLeft_ > 0) {
                        if (scanner_.repeatLoop()) {
                            --passesLeft_;
                            continue;
                        }
                        diagnostics_.loss(
                            inputName_ + ": the loop at offset " + std::to_string(loopOffset_) +
                            " has a body of more than " +
                            std::to_string(options_.loopMemory / (1024 * 1024)) +
                            " MiB, which cannot be read again from a pipe: played once");
                        passesLeft_ = 0;
                    }
                    scanner_.endLoop();
                    inLoop_ = false;
                    if (loopWrittenOnce_) {
                        StreamEvent event;
                        event.kind = StreamEvent::Kind::LoopEnd;
                        ok = pipeline_.event(std::move(event));
                    }
                }
                break;
            default:
                break;
        }
        if (!ok) {
            error = pipeline_.error();
            return false;
        }
        // Markers, text and loops between a sound block and its SoundContinue do not break it.
        if (sound) {
            lastWasSound = true;
        } else if (block->type == static_cast<std::uint8_t>(formats::VocBlockType::Silence)) {
            lastWasSound = false;
        }
    }
    if (scanner_.readError() != 0) {
        error = inputName_ + ": cannot read: " + std::strerror(scanner_.readError());
        return false;
    }
    return true;
}

}  // namespace

bool playVoc(VocScanner& scanner, Pipeline& pipeline, const VocPlayOptions& options,
             const Diagnostics& diagnostics, const std::string& inputName, Progress& progress,
             std::string& error) {
    Player player(scanner, pipeline, options, diagnostics, inputName, progress);
    return player.run(error);
}

}  // namespace sonconv
