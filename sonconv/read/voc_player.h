#pragma once
// Plays a VOC file into the pipeline by the rules of the format: every sound block at its own
// rate and in its own coding, decoded; SoundContinue blocks going on with the block before;
// silences as silent frames; loop bodies played repeatCount + 1 times (an endless loop once);
// markers and text as events; unknown blocks and codings passed over. A file cut inside a
// block keeps everything before the cut.

#include <cstddef>

#include "sonconv/convert/pipeline.h"
#include "sonconv/read/voc_reader.h"
#include "sonconv/report/progress.h"

namespace sonconv {

struct VocPlayOptions {
    /// Loop bodies played repeatCount + 1 times; false: once.
    bool playLoops = true;
    /// Silence blocks written as silent frames; false: passed over.
    bool playSilence = true;
    /// The most bytes of a loop body kept in memory to play it again from an input that
    /// cannot seek; a longer body is played once, with a warning.
    std::size_t loopMemory = 1024 * 1024;
};

/// Reads every block of `scanner` (its header already read) into `pipeline`, printing the
/// scanner's warnings as they arise. False on an error that ends the run (the pipeline's or a
/// failed read), with the message in `error`.
bool playVoc(VocScanner& scanner, Pipeline& pipeline, const VocPlayOptions& options,
             const Diagnostics& diagnostics, const std::string& inputName, Progress& progress,
             std::string& error);

}  // namespace sonconv
