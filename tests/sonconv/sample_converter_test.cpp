#include "sonconv/convert/sample_converter.h"

#include <gtest/gtest.h>

#include "formats/bytes.h"

namespace sonconv {
namespace {

StreamFormat formatOf(SampleCoding coding, std::uint16_t channels) {
    StreamFormat format;
    format.rate = 8000;
    format.channels = channels;
    format.coding = coding;
    format.validBits = static_cast<std::uint16_t>(bytesPerSample(coding) * 8);
    return format;
}

// Every value of the input coding, as samples of one channel.
std::vector<std::uint8_t> everyValue(SampleCoding coding) {
    std::vector<std::uint8_t> bytes;
    if (bytesPerSample(coding) == 1) {
        for (int v = 0; v < 256; ++v) {
            bytes.push_back(static_cast<std::uint8_t>(v));
        }
    } else {
        for (int v = -32768; v < 32768; ++v) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Each sample twice: a stereo frame whose mean is the sample.
std::vector<std::uint8_t> doubled(const std::vector<std::uint8_t>& mono, std::size_t width) {
    std::vector<std::uint8_t> stereo;
    for (std::size_t i = 0; i < mono.size(); i += width) {
        stereo.insert(stereo.end(), mono.begin() + static_cast<long>(i),
                      mono.begin() + static_cast<long>(i + width));
        stereo.insert(stereo.end(), mono.begin() + static_cast<long>(i),
                      mono.begin() + static_cast<long>(i + width));
    }
    return stereo;
}

// The shortcuts for one channel mapped to one (a table of the 256 values of a one-byte coding,
// the one-pass 16 to 8 bits) give what the general arithmetic gives for the same values, which
// the mean of two equal channels goes through.
TEST(SampleConverter, ShortcutsEqualTheGeneralArithmeticForEveryValue) {
    const SampleCoding inputs[] = {SampleCoding::Unsigned8, SampleCoding::Alaw, SampleCoding::Mulaw,
                                   SampleCoding::Signed16};
    const SampleCoding outputs[] = {SampleCoding::Unsigned8, SampleCoding::Signed16,
                                    SampleCoding::Alaw, SampleCoding::Mulaw};
    for (const SampleCoding in : inputs) {
        for (const SampleCoding out : outputs) {
            SCOPED_TRACE(std::string(sampleCodingName(in)) + " to " + sampleCodingName(out));
            if (in == out) {
                // Kept as bytes: G.711's negative zero stays what it is.
                EXPECT_TRUE(SampleConverter(formatOf(in, 1), formatOf(out, 1)).copies());
                continue;
            }
            const auto mono = everyValue(in);
            SampleConverter direct(formatOf(in, 1), formatOf(out, 1));
            SampleConverter general(formatOf(in, 2), formatOf(out, 1));
            std::vector<std::uint8_t> a;
            std::vector<std::uint8_t> b;
            direct.convert(mono, a);
            general.convert(doubled(mono, bytesPerSample(in)), b);
            EXPECT_EQ(a, b);
            EXPECT_FALSE(direct.copies());
        }
    }
}

TEST(SampleConverter, PartialFramesAreLeftOut) {
    SampleConverter converter(formatOf(SampleCoding::Signed16, 2),
                              formatOf(SampleCoding::Unsigned8, 2));
    std::vector<std::uint8_t> out;
    converter.convert(std::vector<std::uint8_t>(7, 0), out);
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace sonconv
