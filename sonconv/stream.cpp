/*
 * Maps sample codings to the short texts that messages show. The texts are string literals, so the
 * pointer stays valid for the whole run and nobody frees it.
 */
#include "sonconv/stream.h"

namespace sonconv {

const char* sampleCodingName(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::Unsigned8:
            return "8-bit PCM";
        case SampleCoding::Signed16:
            return "16-bit PCM";
        case SampleCoding::Signed24:
            return "24-bit PCM";
        case SampleCoding::Signed32:
            return "32-bit PCM";
        case SampleCoding::Float32:
            return "32-bit float";
        case SampleCoding::Float64:
            return "64-bit float";
        case SampleCoding::Alaw:
            return "A-law";
        case SampleCoding::Mulaw:
            return "mu-law";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

}  // namespace sonconv
