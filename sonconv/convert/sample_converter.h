#pragma once
// Converts interleaved frames from one coding and channel count to another, exactly by the
// command's sample arithmetic: 8 to 16 bits is (v - 128) x 256; a narrower width and the mean
// of several channels are rounded to nearest (ties to even) and clipped; float is x 32768 (x 128
// for 8 bits), rounded and clipped, NaN as 0; A-law and mu-law go through their 16-bit values.
// Frames of the same coding and channels are copied as bytes. Dispatch is once per buffer: the
// samples go a piece at a time through three tight loops (unpack, map, pack), each chosen for
// the whole piece; codings of up to 16 bits as 16-bit values, wider ones as 32-bit. Float
// samples that are not mixed are read in the map's loop, and 16-bit samples whose width and
// channels stay (to A-law or mu-law) pass from the unpacking straight to the packing; 24-bit,
// 32-bit and float samples whose channels stay go to 16 bits (32-bit PCM also to 8) in one loop
// from the input bytes to the output bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "sonconv/stream.h"

namespace sonconv {

/// How channels are mapped: kept, mixed to their mean (mono output), the first two kept, or a
/// mono input given to both channels of a stereo output.
enum class ChannelMap : std::uint8_t { Keep, Mean, FirstTwo, Duplicate };

/// The map from `inputChannels` to `outputChannels` (equal, or 1, or 2).
ChannelMap channelMapFor(std::uint16_t inputChannels, std::uint16_t outputChannels);

/// Which loops a converter runs where a processor offers wider vectors: the widest this
/// processor has of AVX-512 (F, BW, VL) and AVX2 (as a program always does), AVX2's at the
/// most, or the x86-64 baseline's alone, to compare them. A form the processor lacks is taken
/// as the next narrower one.
enum class ConverterLoop : std::uint8_t { Baseline, Avx2, Avx512 };

/// The name of a form of the loops ("Baseline", "Avx2", "Avx512"), for tests and benchmarks.
const char* loopName(ConverterLoop loop);

class SampleConverter {
  public:
    /// The conversions that go from the input bytes to the output bytes in one pass, with no
    /// samples held between: 24-bit or 32-bit PCM and float whose channels stay, to 16 bits
    /// (and 32-bit PCM to 8). 24-bit samples take it only where a wider loop than the
    /// baseline's runs: the baseline has no way to gather 3-byte samples into vectors, and the
    /// three passes are faster there.
    enum class Narrowing : std::uint8_t {
        None,
        From24To16,
        From32To16,
        From32To8,
        FromFloat32To16,
        FromFloat64To16
    };

    /// `output` may be any coding but Float64; its rate is not looked at. Integers become
    /// float at full scale 1.0 (by 128 for 8 bits, by 32768 for 16), float keeps its values,
    /// beyond 1.0 too. The bytes are the same whichever `loop`.
    SampleConverter(const StreamFormat& input, const StreamFormat& output,
                    ConverterLoop loop = ConverterLoop::Avx512);

    /// Appends the conversion of `frames` (whole frames of the input format) to `out`.
    void convert(std::span<const std::uint8_t> frames, std::vector<std::uint8_t>& out);
    /// Converts `frames` (whole frames of the input format) into the start of `to`, which has
    /// room for as many output frames; the bytes written.
    std::size_t convert(std::span<const std::uint8_t> frames, std::span<std::uint8_t> to);

    /// Whether frames pass as they are.
    bool copies() const { return copy_; }

  private:
    SampleConverter(const StreamFormat& input, const StreamFormat& output, ConverterLoop loop,
                    bool withTable);
    /// Converts `frameCount` frames at `from` into the output bytes at `to`.
    void convertPiece(const std::uint8_t* from, std::size_t frameCount, std::uint8_t* to);
    /// Maps the unpacked samples `in` of `frameCount` frames to the output's channels and
    /// width, in `mapped_`.
    template <typename In>
    void mapIntegers(const In* in, std::size_t frameCount);
    /// The same for float samples, sample i of the piece being `at(i)`, a float or a double.
    template <typename At>
    void mapReals(At at, std::size_t frameCount);
    /// Converts the unpacked samples of `frameCount` frames into 24-bit or 32-bit PCM or
    /// 32-bit float at `to`.
    void convertWide(std::size_t frameCount, std::uint8_t* to);

    StreamFormat input_;
    StreamFormat output_;
    ChannelMap map_;
    bool copy_ = false;
    Narrowing narrowing_ = Narrowing::None;
    // The bits of a 24-bit or 32-bit sample that are valid, for the one-pass narrowing.
    std::uint32_t validMask_ = ~std::uint32_t{0};
    // The form of the loops this converter runs: the one asked for, or narrower.
    ConverterLoop loop_ = ConverterLoop::Baseline;
    // For one-byte input samples mapped one to one: the output bytes of each of the 256
    // values, made by the general arithmetic once.
    std::vector<std::uint8_t> table_;
    std::size_t tableWidth_ = 0;
    std::vector<std::int32_t> integers_;
    // The same for codings of at most 16 bits mapped to 8 or 16.
    std::vector<std::int16_t> narrowIntegers_;
    std::vector<double> reals_;
    // Output samples before packing: 8-bit or 16-bit values.
    std::vector<std::int16_t> mapped_;
};

}  // namespace sonconv
