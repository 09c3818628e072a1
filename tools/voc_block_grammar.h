#pragma once
// songen's VOC blocks: each block of a VOC file is one token of the command line, a kind and
// its fields separated by ':' (sound:TC:FRAMES[:PACK], new:RATE:BITS:CH:CODEC:FRAMES,
// cont:BYTES, silence:LEN:TC, marker:V, text:STRING, repeat:COUNT, end, ext:TC:MODE[:PACK],
// raw:TYPE:HEX[:LEN], term), written in file order with the samples streamed in pieces.

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/voc.h"
#include "tools/signals.h"
#include "tools/songen_io.h"

namespace songen {

/// What the blocks are written from, and what a block leaves for the ones after it.
struct VocBlockState {
    tools::SignalShape signal;  // the samples of every sound block
    std::uint32_t rate = 0;     // the rate of a bare "r" code and of new blocks at rate 0
    std::optional<tools::SignalStream> lastSound;          // what a cont block continues
    std::optional<formats::ExtendedBody> pendingExtended;  // for the sound block right after
};

/// Whether `kind` (a token's first field) names a block.
bool isVocBlockKind(std::string_view kind);

/// Writes the block of `token`; a token that does not fit its kind ends the run (`fail`).
void writeVocBlock(Output& out, VocBlockState& state, std::string_view token);

}  // namespace songen
