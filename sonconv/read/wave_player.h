#pragma once
// Reads the samples of a WAVE file, whose layout has been walked, into the pipeline: whole
// frames in the file's own coding, up to the data size or to the end of the file.

#include <string>

#include "sonconv/convert/pipeline.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/metadata/metadata_events.h"
#include "sonconv/read/wave_reader.h"
#include "sonconv/report/progress.h"

namespace sonconv {

/// The stream format of a resolved WAVE format (`format.coding` must be set).
StreamFormat streamFormatOf(const WaveFormatInfo& format);

/// Hands the samples to `pipeline`, and with `events` each event of the file's structure
/// between the frames where it stands. A file that ends before its data size, or inside a
/// frame, keeps what it holds, with a warning. False on an error that ends the run, with the
/// message in `error`.
bool playWave(ByteSource& source, const WaveLayout& layout, Pipeline& pipeline,
              const Diagnostics& diagnostics, const std::string& inputName, Progress& progress,
              std::string& error, EventPlan* events = nullptr);

}  // namespace sonconv
