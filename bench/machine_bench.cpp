// How fast the simulated PC runs: simulated seconds per host second for a
// busy main loop of seam calls, alone and with a UART moving 115200-baud
// traffic through its loop-back plug under interrupts.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/serial_line.h"

namespace {

using sim::kPicosecondsPerSecond;

constexpr uint16_t kBase = 0x3F8;
uint64_t g_received = 0;

// The smallest driver that keeps a port busy: serve every source the IIR
// names until none is left, then EOI.
void UartHandler() {
  for (;;) {
    const uint8_t iir = Platform::PortIn(kBase + 2);
    if (iir & 1) break;
    switch (iir & 6) {
      case 4: (void)Platform::PortIn(kBase); ++g_received; break;
      case 2: Platform::PortOut(kBase, 0x55); break;
      case 6: (void)Platform::PortIn(kBase + 5); break;
      default: (void)Platform::PortIn(kBase + 6); break;
    }
  }
  Platform::PortOut(0x20, 0x20);
}

double RunSimulated(sim::Machine& m, double seconds) {
  const sim::Picoseconds end = m.Now() + static_cast<sim::Picoseconds>(seconds * kPicosecondsPerSecond);
  const auto start = std::chrono::steady_clock::now();
  while (m.Now() < end) (void)Platform::PortIn(0x80);  // the main loop: any seam call will do
  const std::chrono::duration<double> host = std::chrono::steady_clock::now() - start;
  return seconds / host.count();
}

void BM_IdleMainLoop(benchmark::State& state) {
  double speed = 0;
  for (auto _ : state) {
    sim::Machine m;
    speed = RunSimulated(m, 60);
  }
  state.counters["sim_speed_idle_loop"] = speed;
}
BENCHMARK(BM_IdleMainLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoopbackTraffic115200(benchmark::State& state) {
  double speed = 0;
  for (auto _ : state) {
    sim::Machine m;
    sim::PlugLoopback(m.AddUart(kBase, 4));
    g_received = 0;
    Platform::SetVector(0x0C, Platform::HandlerVector(&UartHandler));
    Platform::PortOut(kBase + 3, 0x80);
    Platform::PortOut(kBase + 0, 1);  // divisor 1: 115200 baud
    Platform::PortOut(kBase + 1, 0);
    Platform::PortOut(kBase + 3, 0x03);
    Platform::PortOut(kBase + 4, 0x0B);  // DTR, RTS, OUT2
    Platform::PortOut(kBase + 1, 0x03);  // received data, THR empty
    Platform::PortOut(0x21, static_cast<uint8_t>(Platform::PortIn(0x21) & ~0x10));
    speed = RunSimulated(m, 60);
    state.counters["chars_received"] = static_cast<double>(g_received);
  }
  state.counters["sim_speed_loopback_115200"] = speed;
}
BENCHMARK(BM_LoopbackTraffic115200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
