/*
 * Draws a one-line progress bar over itself and estimates the time left. The reader reports its
 * position through update, which decides by the clock whether to draw; clear wipes the line before
 * other text appears. The fraction done comes from the input's bytes, or from seconds of output
 * once measureOutput has been called.
 */
#include "sonconv/report/progress.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace sonconv {

namespace {

constexpr double kDelay = 1.0;      // seconds before the first bar
constexpr double kInterval = 0.25;  // seconds between bars
constexpr int kBarWidth = 30;

}  // namespace

double Progress::now() {
    timespec t{};
    // The monotonic clock keeps a change of the system's time from bending the elapsed time.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Progress::Progress(const Diagnostics& diagnostics, bool enabled, std::optional<std::uint64_t> total)
    : diagnostics_(diagnostics), enabled_(enabled), total_(total) {
    if (enabled_) {
        started_ = now();
    }
}

void Progress::measureOutput(double totalSeconds, std::function<double()> done) {
    totalSeconds_ = totalSeconds;
    doneSeconds_ = std::move(done);
}

void Progress::update(std::uint64_t position) {
    if (!enabled_) {
        return;
    }
    // A loop played again goes back in the input; the bar stays where it got to.
    furthest_ = std::max(furthest_, position);
    position = furthest_;
    const double t = now();
    const double elapsed = t - started_;
    // Past this test elapsed is at least kDelay, so the rate below never divides by zero.
    if (elapsed < kDelay || t - lastDrawn_ < kInterval) {
        return;
    }
    lastDrawn_ = t;
    const double mib = static_cast<double>(position) / (1024.0 * 1024.0);
    const double rate = mib / elapsed;
    char line[160];
    // A known size of zero goes to the other branch, as it cannot be a divisor.
    if (doneSeconds_ || (total_ && *total_ > 0)) {
        // totalSeconds_ has to be above zero; Run::play sees to that before it calls
        // measureOutput. With 45 of 180 seconds done after 20, the fraction is 0.25, 7 of 30 cells
        // are filled and 20 * 0.75 / 0.25 = 60 seconds are left, shown as 1:00.
        const double fraction =
            doneSeconds_
                ? std::min(1.0, doneSeconds_() / totalSeconds_)
                : std::min(1.0, static_cast<double>(position) / static_cast<double>(*total_));
        const int filled = static_cast<int>(fraction * kBarWidth);
        char bar[kBarWidth + 1];
        for (int i = 0; i < kBarWidth; ++i) {
            bar[i] = i < filled ? '#' : '.';
        }
        bar[kBarWidth] = '\0';
        const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : 0;
        const int seconds = static_cast<int>(left + 0.5);
        std::snprintf(line, sizeof line, "\r[%s] %3d%% %7.1f MiB/s %d:%02d left ", bar,
                      static_cast<int>(fraction * 100), rate, seconds / 60, seconds % 60);
    } else {
        std::snprintf(line, sizeof line, "\r%10.1f MiB read %7.1f MiB/s ", mib, rate);
    }
    diagnostics_.raw(line);
    shown_ = true;
}

void Progress::clear() {
    if (shown_) {
        // Back to the first column, then erase to the end of the line.
        diagnostics_.raw("\r\033[K");
        shown_ = false;
    }
}

}  // namespace sonconv
