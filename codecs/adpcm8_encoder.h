#pragma once
// The encoder of the 8-bit ADPCM codings: for each sound it finds the reference byte and the
// codes whose decoding has the least sum of squared differences from the input, by an exact
// search over every state (value × step) of the decoder with back-pointers (Viterbi).
//
// Its memory is bounded: the back-pointers of a fixed number of time steps (the window) sit in
// a ring, and the codes are given out as soon as every surviving path agrees on them. Should
// the paths still disagree when the ring is full, the best path's oldest codes are given out
// and the paths that disagree with them are dropped; only then can the result miss the least
// sum, and the report counts it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/adpcm8.h"
#include "codecs/adpcm8_search.h"

namespace codecs {

/// Input samples are on the 8-bit scale in units of 1/256: 256 × an 8-bit sample, or a 16-bit
/// sample + 32768; 0 to 65535.
inline constexpr std::int32_t kAdpcm8InputOne = 256;
inline constexpr std::int32_t kAdpcm8InputMax = 65535;

/// The memory of the back-pointers, by default: about 2,000 time steps of the 4-bit coding,
/// 3,200 of the 2.6-bit one and 2,700 of the 2-bit one.
inline constexpr std::size_t kAdpcm8BackPointerBytes = std::size_t{2} << 20;

struct Adpcm8EncoderOptions {
    VectorUnits units = availableVectorUnits();
    /// Time steps of back-pointers held, at least 64; 0 for those that kAdpcm8BackPointerBytes
    /// hold.
    std::size_t window = 0;
    /// Where this channel's codes fall in the stream's codes, which tells the 2.6-bit coding's
    /// short third codes: the k-th code of the channel is the stream's code `offset` + `stride`
    /// × k. 1 and 0 for mono; 2 and 0 or 1 for the left or right channel of a stereo stream.
    unsigned codeStride = 1;
    unsigned codeOffset = 0;
};

/// What the search met so far, over every sound.
struct Adpcm8EncoderReport {
    /// The most time steps back from the newest sample at which the surviving paths still
    /// disagreed when they were last compared before their codes were given out.
    std::uint64_t longestDisagreement = 0;
    /// Times the ring was full with the paths disagreeing (the result may then miss the least
    /// sum).
    std::uint64_t forcedDecisions = 0;
};

/// The exact search of one channel. The output is the channel's symbols in order: the
/// reference byte, then one code a sample of the coding's full width (a short third code of
/// the 2.6-bit coding as the 3-bit code it counts as).
class Adpcm8Encoder {
  public:
    explicit Adpcm8Encoder(PackedAdpcmKind kind, const Adpcm8EncoderOptions& options = {});

    /// Takes the next samples of the sound (each clamped to 0..kAdpcm8InputMax) and appends
    /// the symbols that are decided.
    void push(std::span<const std::int32_t> samples, std::vector<std::uint8_t>& symbols);

    /// Ends the sound: appends the rest of its symbols and `padding` codes more that keep the
    /// value as near the last sample as they can (to fill the last byte). The next push starts
    /// a new sound.
    void finish(unsigned padding, std::vector<std::uint8_t>& symbols);

    const Adpcm8EncoderReport& report() const { return report_; }

    /// The time steps of back-pointers held.
    std::size_t window() const { return options_.window; }

  private:
    struct State {
        unsigned step;
        unsigned value;
    };
    void start(std::int32_t sample);
    void advance(std::int32_t sample);
    void fillError(std::int32_t sample);
    std::size_t ringBytesPerStep() const;
    unsigned tagAt(std::uint64_t time, State state) const;
    State predecessor(std::uint64_t time, State state) const;
    void emitUpTo(std::uint64_t time, State state, std::vector<std::uint8_t>& symbols);
    void settle(std::vector<std::uint8_t>& symbols);
    void forceDecision(std::vector<std::uint8_t>& symbols);
    State bestState() const;
    const SearchPlan& planAt(std::uint64_t time) const;
    void pad(unsigned padding, std::vector<std::uint8_t>& symbols) const;

    PackedAdpcmKind kind_;
    PackedAdpcmRule rule_;
    Adpcm8EncoderOptions options_;
    std::array<SearchPlan, 2> plans_{};  // every code; the short third code of 2.6 bits
    std::vector<std::int32_t> costs_;
    std::vector<std::int32_t> next_;
    std::vector<std::int32_t> error_;
    std::vector<std::uint8_t> tags_;          // steps × 256: the newest step's tags
    std::vector<std::uint8_t> backPointers_;  // window × the tags of a step, packed
    std::vector<std::uint8_t> edgeSources_;   // window × steps × 2
    std::vector<std::uint32_t> seen_;         // stamps of the states met by a trace
    std::vector<std::uint16_t> trace_;
    std::vector<std::uint16_t> traceNext_;
    std::vector<std::uint8_t> reversed_;
    std::uint32_t stamp_ = 0;
    bool started_ = false;
    std::uint64_t now_ = 0;      // time of the newest sample
    std::uint64_t decided_ = 0;  // time of the newest sample whose symbol is given out
    bool anyDecided_ = false;
    std::int32_t lastSample_ = 0;
    Adpcm8EncoderReport report_;
};

/// The number of codes that fill the last byte of a mono stream of `samples` samples.
unsigned packedAdpcmPadding(PackedAdpcmKind kind, std::uint64_t samples);

/// Packs codes of the coding's full width into bytes, the first code in the highest bits.
struct PackedAdpcmPacker {
    PackedAdpcmKind kind = PackedAdpcmKind::Bits4;
    unsigned filled = 0;
    unsigned byte = 0;
};

/// Adds one code; appends the byte to `out` when it is full.
void packPackedAdpcmCode(PackedAdpcmPacker& packer, unsigned code, std::vector<std::uint8_t>& out);

}  // namespace codecs
