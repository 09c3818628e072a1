#pragma once
// The signature text at the start of a VOC output: the project's own, or one that players and
// tools which check the text expect, given as text or taken from a VOC file they read.

#include <array>
#include <cstdint>
#include <string>

#include "sonconv/options.h"
#include "storage/storage.h"

namespace sonconv {

struct SignatureChoice {
    /// The 20 bytes that begin the VOC header: the text and the byte 0x1A.
    std::array<std::uint8_t, 20> bytes{};
    /// Why the choice is not usable (a usage error); empty when it is.
    std::string usageError;
};

/// The signature of a VOC output: from --signature-from (the first 20 bytes of that VOC
/// file, read through `storage`), else from --signature, else, when `consultEnvironment`, from
/// `environmentText` (SONCONV_VOC_SIGNATURE; null or empty when not set), else the project's own.
/// --signature-from is read whatever `consultEnvironment` says, so that a wrong FILE is an
/// error of every run.
SignatureChoice chooseSignature(storage::Storage& storage, const Options& options,
                                bool consultEnvironment, const char* environmentText);

}  // namespace sonconv
