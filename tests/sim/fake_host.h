// A board for one chip on its own: a settable clock, the IRQ lines the chip
// drives, and loops that let the chips' events happen in time order.
#ifndef KORVALIS_TESTS_SIM_FAKE_HOST_H
#define KORVALIS_TESTS_SIM_FAKE_HOST_H

#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/sim/device.h"

namespace sim_test {

class FakeHost final : public sim::DeviceHost {
 public:
  FakeHost() : DeviceHost(now) {}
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

// Lets the events of several chips happen in time order up to `until`;
// `onEvent` runs after each, at the event's time.
template <typename F>
void RunAll(FakeHost& host, std::initializer_list<sim::Device*> devices, sim::Picoseconds until,
            F onEvent) {
  for (;;) {
    sim::Picoseconds next = sim::kNever;
    for (sim::Device* d : devices) next = std::min(next, d->NextEventTime());
    if (next > until) break;
    host.now = std::max(host.now, next);
    for (sim::Device* d : devices) d->AdvanceTo(host.now);
    onEvent();
  }
  host.now = until;
  for (sim::Device* d : devices) d->AdvanceTo(host.now);
}
inline void RunAll(FakeHost& host, std::initializer_list<sim::Device*> devices,
                   sim::Picoseconds until) {
  RunAll(host, devices, until, [] {});
}

inline constexpr sim::Picoseconds kMs = sim::kPicosecondsPerSecond / 1000;
inline constexpr sim::Picoseconds kUs = sim::kPicosecondsPerSecond / 1000000;

}  // namespace sim_test

#endif
