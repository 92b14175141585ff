// Which polling loops the machine may skip over, and that a skip lands
// exactly where running every pass would have: each loop polls the keyboard
// once a pass (the pass's end) until a keystroke scripted at 200 ms, and is
// run with and without skipping.
#include <gtest/gtest.h>
#include <stdint.h>

#include "platform/platform.h"
#include "platform/sim/keyboard_bios.h"
#include "platform/sim/machine.h"

namespace {

using sim::Picoseconds;
constexpr Picoseconds kMs = sim::kPicosecondsPerSecond / 1000;

// A chip stuck with its data lines low.
class StuckLow final : public sim::Device {
 public:
  uint8_t Read(uint16_t) override { return 0x00; }
  void Write(uint16_t, uint8_t) override {}
};

volatile uint16_t g_counter = 0;
volatile int16_t g_guard = 1;

struct Loop {
  const char* what;
  void (*body)();
  bool skippable;
};

const Loop kLoops[] = {
    {"a stuck chip's status, 00h for ever", [] { (void)Platform::PortIn(0x305); }, true},
    {"an absent UART's line status, FFh", [] { (void)Platform::PortIn(0x2ED); }, true},
    {"a guard taken and given back",
     [] {
       (void)Platform::IndivisibleDecrementIsZero(g_guard);
       Platform::IndivisibleIncrement(g_guard);
     },
     true},
    {"CLI, a status read, STI",
     [] {
       Platform::DisableInterrupts();
       (void)Platform::PortIn(0x305);
       Platform::EnableInterrupts();
     },
     true},
    {"a second status read every other pass, a vector read in the others",
     [] {
       (void)Platform::PortIn(0x305);
       g_counter = static_cast<uint16_t>(g_counter + 1);
       if ((g_counter & 1) != 0) {
         (void)Platform::PortIn(0x305);
       } else {
         (void)Platform::GetVector(0x08);
       }
     },
     false},
    {"the timer's counter, which runs", [] { (void)Platform::PortIn(0x40); }, false},
    {"a count that grows", [] { Platform::IndivisibleIncrement(g_counter); }, false},
    {"a port written each pass", [] { Platform::PortOut(0x305, 0x55); }, false},
    {"a text cell rewritten with what it holds",
     [] { Platform::WriteScreenCell(0xB800, 0, Platform::ReadScreenCell(0xB800, 0)); }, true},
    {"a text cell that changes",
     [] {
       g_counter = static_cast<uint16_t>(g_counter + 1);
       Platform::WriteScreenCell(0xB800, 0, (g_counter & 1) != 0 ? 0x0741 : 0x0742);
     },
     false},
};

struct End {
  Picoseconds now;
  uint64_t calls;
  uint64_t skips;
};

End RunLoop(const Loop& loop, bool idleSkip) {
  sim::MachineOptions options;
  options.idleSkip = idleSkip;
  sim::Machine machine(options);
  StuckLow stuck;
  machine.MapDevice(0x300, 8, stuck);
  machine.Keyboard().Script(200 * kMs, 0x1C, 0x0D);
  g_counter = 0;
  g_guard = 1;
  do {
    loop.body();
  } while (!Platform::BiosKeyAvailable());
  return {machine.Now(), machine.SeamCallCount(), machine.IdleSkips()};
}

TEST(IdlePass, RepeatingPassesAreSkippedExactlyAndOthersRun) {
  for (const Loop& loop : kLoops) {
    SCOPED_TRACE(loop.what);
    const End skipped = RunLoop(loop, true);
    const End ran = RunLoop(loop, false);
    EXPECT_EQ(skipped.now, ran.now);
    EXPECT_EQ(skipped.calls, ran.calls);
    EXPECT_GE(ran.now, 200 * kMs);
    if (loop.skippable) {
      EXPECT_GT(skipped.skips, 0u);
    } else {
      EXPECT_EQ(skipped.skips, 0u);
    }
  }
}

}  // namespace
