// A board for one chip on its own: a settable clock, the IRQ lines the chip
// drives, and a loop that lets the chip's events happen in time order.
#ifndef KORVALIS_TESTS_SIM_FAKE_HOST_H
#define KORVALIS_TESTS_SIM_FAKE_HOST_H

#include <array>

#include "platform/sim/device.h"

namespace sim_test {

class FakeHost final : public sim::DeviceHost {
 public:
  sim::Picoseconds Now() const override { return now; }
  void SetIrqInput(uint8_t line, const void*, bool high) override {
    if (high && !level[line]) ++risingEdges[line];
    level[line] = high;
  }
  void EventTimeChanged() override {}

  // Runs `device` up to `until`, event by event; `onEvent` runs after each.
  template <typename F>
  void RunDevice(sim::Device& device, sim::Picoseconds until, F onEvent) {
    for (;;) {
      const sim::Picoseconds next = device.NextEventTime();
      if (next > until) break;
      if (next > now) now = next;
      device.AdvanceTo(now);
      onEvent();
    }
    now = until;
    device.AdvanceTo(now);
  }
  void RunDevice(sim::Device& device, sim::Picoseconds until) {
    RunDevice(device, until, [] {});
  }

  sim::Picoseconds now = 0;
  std::array<bool, 16> level{};
  std::array<int, 16> risingEdges{};
};

inline constexpr sim::Picoseconds kMs = sim::kPicosecondsPerSecond / 1000;
inline constexpr sim::Picoseconds kUs = sim::kPicosecondsPerSecond / 1000000;

}  // namespace sim_test

#endif
