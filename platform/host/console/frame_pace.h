// How far apart frames go while the simulated screen keeps changing. A
// change after a quiet spell goes out at once whatever this says; the gap
// only spaces out frames that follow one another.
//
// For a second after the last byte typed, frames go 1/60 s apart, so that
// whatever a key starts shows as smoothly as the renderer allows. Once
// nobody types (a stream scrolling for minutes), they go 25 ms apart: 40
// frames a second instead of 60, a third fewer writes to the terminal and
// wake-ups of the host, and about as often as a terminal program shows the
// chunks a USB serial adapter hands over (FTDI's latency timer defaults to
// 16 ms). A replay's keys come from its file, not the terminal: it draws at
// the steady rate.
#ifndef KORVALIS_PLATFORM_HOST_FRAME_PACE_H
#define KORVALIS_PLATFORM_HOST_FRAME_PACE_H

#include <stdint.h>

#include "platform/host/console/screen_renderer.h"

namespace host {

class FramePace {
 public:
  using Nanoseconds = uint64_t;
  static constexpr Nanoseconds kTypingInterval = ScreenRenderer::kFrameInterval;
  static constexpr Nanoseconds kSteadyInterval = 25'000'000;
  static constexpr Nanoseconds kTypingLasts = 1'000'000'000;

  // Bytes came from the terminal at `now`.
  void Typed(Nanoseconds now) {
    typed_ = true;
    typedAt_ = now;
  }
  // The least gap between two frames at `now`.
  Nanoseconds Interval(Nanoseconds now) const {
    const bool typing = typed_ && now - typedAt_ < kTypingLasts;
    return typing ? kTypingInterval : kSteadyInterval;
  }

 private:
  bool typed_ = false;
  Nanoseconds typedAt_ = 0;
};

}  // namespace host

#endif
