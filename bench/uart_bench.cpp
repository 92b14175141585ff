// How fast the UART model itself runs: sixteen UARTs in eight null-modem
// pairs, every one sending and receiving at 115200 baud for 60 simulated
// seconds, each served on its interrupt as a driver would; and the same with
// line faults on every wire.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sim/line_fault.h"
#include "platform/sim/serial_line.h"
#include "platform/sim/uart8250.h"

namespace {

using sim::Picoseconds;
using namespace sim::uart;

// A board that only keeps time and notes which chips raised their line.
class Board final : public sim::DeviceHost {
 public:
  Board() : DeviceHost(now) {}
  void SetIrqInput(uint8_t, const void* source, bool high) override {
    if (high) raised.push_back(static_cast<sim::Uart8250*>(const_cast<void*>(source)));
  }
  void EventTimeChanged() override {}

  Picoseconds now = 0;
  std::vector<sim::Uart8250*> raised;
};

// Serve every source the IIR names until none is left.
uint64_t Serve(sim::Uart8250& uart) {
  uint64_t received = 0;
  for (;;) {
    const uint8_t iir = uart.Read(IIR);
    if (iir & IIR_NO_INT) return received;
    switch (iir & 0x06) {
      case IIR_RDA:
        (void)uart.Read(RBR);
        ++received;
        break;
      case IIR_THRE:
        uart.Write(THR, 0x55);
        break;
      case IIR_RLS:
        (void)uart.Read(LSR);
        break;
      default:
        (void)uart.Read(MSR);
        break;
    }
  }
}

// The CPU time this thread has used: on a shared machine it does not count
// the time other programs took.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Simulated seconds per host CPU second of the sixteen UARTs; with `faults`
// every receiver's wire carries noise of 1e-4, 10 glitches and 0.5 dropouts
// of 5 ms a second, and every sender is 1 % fast.
double SixteenUartsAt115200(bool faults, bool staggered, uint64_t& received) {
  constexpr int kUarts = 16;
  constexpr double kSeconds = 60;
  Board board;
  std::vector<std::unique_ptr<sim::Uart8250>> uarts;
  std::vector<std::unique_ptr<sim::LineFault>> layers;
  for (int i = 0; i < kUarts; ++i) uarts.push_back(std::make_unique<sim::Uart8250>(board, 3));
  for (int i = 0; i < kUarts; i += 2) sim::ConnectNullModem(*uarts[i], *uarts[i + 1]);
  for (auto& u : uarts) {
    // Started one after the other, as ports are opened, their events fall
    // apart rather than all at once (which a fault would undo anyway).
    if (staggered) board.now += 5 * sim::kPicosecondsPerSecond / 1000000;
    u->Write(LCR, LCR_DLAB);
    u->Write(DLL, 1);
    u->Write(DLM, 0);
    u->Write(LCR, LCR_WLS1 | LCR_WLS0);
    u->Write(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    u->Write(IER, IER_ERBFI | IER_ETBEI);
    if (faults) {
      sim::FaultPlan plan;
      plan.noise = 1e-4;
      plan.glitchesPerSecond = 10;
      plan.glitchBits = 0.3;
      plan.dropoutsPerSecond = 0.5;
      plan.dropoutLength = 5 * sim::kPicosecondsPerSecond / 1000;
      layers.push_back(std::make_unique<sim::LineFault>(board, *u, plan, layers.size() + 1));
      u->SetInputFault(layers.back().get());
      u->SetTransmitSkew(10000);
    }
  }
  received = 0;
  const Picoseconds end = static_cast<Picoseconds>(kSeconds * sim::kPicosecondsPerSecond);
  const double start = CpuSeconds();
  for (;;) {
    for (size_t i = 0; i < board.raised.size(); ++i) received += Serve(*board.raised[i]);
    board.raised.clear();
    Picoseconds next = sim::kNever;
    for (auto& u : uarts) next = std::min(next, u->NextEventTime());
    for (auto& l : layers) next = std::min(next, l->NextEventTime());
    if (next > end) break;
    board.now = next;
    for (auto& l : layers) {
      if (l->NextEventTime() <= next) l->AdvanceTo(next);
    }
    for (auto& u : uarts) u->AdvanceTo(next);
  }
  const double host = CpuSeconds() - start;
  layers.clear();  // off the UARTs before they go
  return kSeconds / host;
}

void BM_SixteenUartsAt115200(benchmark::State& state) {
  double speed = 0;
  uint64_t received = 0;
  for (auto _ : state) speed = SixteenUartsAt115200(false, false, received);
  state.counters["chars_received_16_uarts"] = static_cast<double>(received);
  state.counters["sim_speed_16_uarts_115200"] = speed;
}
BENCHMARK(BM_SixteenUartsAt115200)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with every line faulted, and the ratio of the two speeds, both
// with the sixteen UARTs started 5 us apart.
void BM_SixteenUartsAt115200WithFaults(benchmark::State& state) {
  double clean = 0, faulted = 0;
  uint64_t received = 0;
  for (auto _ : state) {
    clean = SixteenUartsAt115200(false, true, received);
    faulted = SixteenUartsAt115200(true, true, received);
  }
  state.counters["chars_received_16_uarts_faults"] = static_cast<double>(received);
  state.counters["sim_speed_16_uarts_115200_faults"] = faulted;
  state.counters["faults_speed_ratio"] = faulted / clean;
}
BENCHMARK(BM_SixteenUartsAt115200WithFaults)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
