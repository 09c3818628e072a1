#pragma once
// Writes a PCM WAVE file: the 46-byte header, the samples, a pad byte after odd data. Where
// the output can seek the header is filled in at the end; on a pipe it carries the sizes
// 0xFFFFFFFF, as writers to pipes leave them. A file that would pass 4 GiB is refused.

#include "sonconv/frame_writer.h"
#include "sonconv/output_file.h"

namespace sonconv {

class WaveOutput final : public FrameWriter {
  public:
    explicit WaveOutput(OutputFile& file) : file_(file) {}
    bool begin(const StreamFormat& format) override;
    bool write(std::span<const std::uint8_t> frames) override;
    bool event(const StreamEvent&) override { return true; }
    bool finish() override;

  private:
    OutputFile& file_;
    StreamFormat format_;
    std::uint64_t dataBytes_ = 0;
};

}  // namespace sonconv
