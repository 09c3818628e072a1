#pragma once
// A progress bar on standard error for a person watching a long run: shown only when standard
// error is a terminal, --quiet is not given and the run has taken more than a second. With the
// input's size known it shows the percentage, MiB/s and the time left; without, the bytes read
// and MiB/s. Redrawn at most a few times a second.

#include <cstdint>
#include <functional>
#include <optional>

#include "sonconv/report/diagnostics.h"

namespace sonconv {

class Progress {
  public:
    /// `enabled` is false when no bar may be shown at all.
    Progress(const Diagnostics& diagnostics, bool enabled, std::optional<std::uint64_t> total);
    /// From here on the bar measures the output: `done()` seconds of it against
    /// `totalSeconds`, the input as played, instead of the input's bytes.
    void measureOutput(double totalSeconds, std::function<double()> done);
    /// The input has been read up to `position`.
    void update(std::uint64_t position);
    /// Clears the bar's line, so that a message or the shell prompt starts on a clean line.
    void clear();
    /// Whether a bar has been drawn and not cleared.
    bool shown() const { return shown_; }

  private:
    static double now();

    const Diagnostics& diagnostics_;
    bool enabled_;
    std::optional<std::uint64_t> total_;
    double started_ = 0;
    double lastDrawn_ = 0;
    bool shown_ = false;
    std::uint64_t furthest_ = 0;
    double totalSeconds_ = 0;
    std::function<double()> doneSeconds_;
};

}  // namespace sonconv
