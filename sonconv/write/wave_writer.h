#pragma once
// Writes a PCM WAVE file: the 46-byte header, the samples, a pad byte after odd data. Where
// the output can seek the header is filled in at the end; on a pipe it carries the sizes
// 0xFFFFFFFF, as writers to pipes leave them. A file that would pass 4 GiB is refused.
// Markers, text and loops played once are kept as cue points, a comment and sampler loops in
// chunks after the data, which only a file that can seek has room for: the header's sizes
// must tell readers where the data end.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sonconv/io/output_file.h"
#include "sonconv/metadata/metadata.h"
#include "sonconv/report/problems.h"
#include "sonconv/stream.h"

namespace sonconv {

class WaveWriter final : public FrameWriter {
  public:
    /// `warnings` get the warnings about metadata that cannot be kept.
    WaveWriter(OutputFile& file, WarningSink& warnings) : file_(file), warnings_(warnings) {}
    bool begin(const StreamFormat& format) override;
    bool write(std::span<const std::uint8_t> frames) override;
    /// Converted frames are made in a buffer of the writer's own, which goes out in requests
    /// the storage writes directly, without gathering them first.
    bool lendsRoom() const override { return lends_; }
    std::span<std::uint8_t> room(std::size_t frameBytes) override;
    bool commitRoom(std::size_t bytes) override;
    bool event(const StreamEvent& event) override;
    bool finish() override;
    bool takesMarkers() const override { return !structure_.markersFull(); }
    std::uint64_t markerRoom() const override { return structure_.markerRoom(); }
    bool takesText() const override { return !structure_.textFull(); }

  private:
    /// The metadata chunks to follow the data, with warnings for what they cannot hold.
    std::vector<std::uint8_t> structureChunks();
    /// A line about metadata that the chunks cannot hold, as the metadata encoders give it.
    void warn(MetadataWarning warning) const;
    /// Whether `bytes` more data bytes keep the file within 4 GiB; the fault if not.
    bool fits(std::uint64_t bytes);
    /// Writes out the frames made in the buffer: `all` of them, or up to a page boundary in
    /// the file, the rest moved to the buffer's start.
    bool flushMade(bool all);

    OutputFile& file_;
    WarningSink& warnings_;
    StreamFormat format_;
    std::uint64_t dataBytes_ = 0;
    bool lends_ = false;
    // The frames made in the writer's buffer, [0, madeFill_), not written yet; allocated
    // without being cleared at the first loan.
    std::unique_ptr<std::uint8_t[]> made_;
    std::size_t madeFill_ = 0;
    StructureCollector structure_;
    bool anyEvent_ = false;
    struct OpenLoop {
        std::uint64_t start = 0;
        std::uint16_t repeatCount = 0;
    };
    std::optional<OpenLoop> openLoop_;
};

}  // namespace sonconv
