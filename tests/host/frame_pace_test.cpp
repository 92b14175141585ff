// Frames that follow one another go 1/60 s apart for a second after a byte
// was typed and 25 ms apart otherwise: never fewer than 40 a second while
// the screen keeps changing.
#include "platform/host/console/frame_pace.h"

#include <gtest/gtest.h>

#include "platform/host/console/screen_renderer.h"

namespace {

using host::FramePace;
constexpr FramePace::Nanoseconds kMs = 1'000'000;

TEST(FramePace, BriskForASecondAfterTypingSteadyOtherwise) {
  constexpr FramePace::Nanoseconds kNever = ~FramePace::Nanoseconds{0};
  const struct {
    const char* what;
    FramePace::Nanoseconds typedAt, second, now, interval;
  } cases[] = {
      {"nothing typed yet", kNever, kNever, 0, 25 * kMs},
      {"nothing typed, an hour in", kNever, kNever, 3'600'000 * kMs, 25 * kMs},
      {"the moment of the byte", 5000 * kMs, kNever, 5000 * kMs, 1'000'000'000 / 60},
      {"just under a second after", 5000 * kMs, kNever, 5999 * kMs, 1'000'000'000 / 60},
      {"a second after", 5000 * kMs, kNever, 6000 * kMs, 25 * kMs},
      {"a later byte counts from itself", 5000 * kMs, 5900 * kMs, 6800 * kMs, 1'000'000'000 / 60},
  };
  for (const auto& c : cases) {
    FramePace pace;
    if (c.typedAt != kNever) pace.Typed(c.typedAt);
    if (c.second != kNever) pace.Typed(c.second);
    EXPECT_EQ(pace.Interval(c.now), c.interval) << c.what;
  }
}

TEST(FramePace, TheRendererSpacesFramesByTheIntervalItIsGiven) {
  host::ScreenRenderer renderer;
  host::ScreenImage image;
  image.cells.assign(static_cast<size_t>(image.rows) * host::ScreenImage::kColumns, 0x0720);
  renderer.Render(image, 1000 * kMs);
  EXPECT_FALSE(renderer.FrameDue(1024 * kMs, FramePace::kSteadyInterval));
  EXPECT_TRUE(renderer.FrameDue(1025 * kMs, FramePace::kSteadyInterval));
  EXPECT_EQ(renderer.NextFrameAt(FramePace::kSteadyInterval), 1025 * kMs);
  EXPECT_TRUE(renderer.FrameDue(1017 * kMs, FramePace::kTypingInterval));
}

}  // namespace
