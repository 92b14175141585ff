// What the interactive program's simulated PC costs the host while four COM
// windows stream, without the host around it: the machine the process
// figure `stream_cpu` measures (two null-modem pairs, COM1-COM3 on IRQ 4,
// COM2-COM4 on IRQ 3, 38400 8N1, the 486's costs), run as fast as the host
// can with the idle skip free to jump as far as the next event. The figure
// is host CPU seconds per simulated second: `stream_cpu` less the terminal
// and the pacing, and the same from run to run in everything but the host's
// speed, so a change to the simulation shows here in one run.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/korvalis_main.h"
#include "app/main_loop.h"
#include "bench/program_setup.h"
#include "comwin/com_window.h"
#include "config/settings.h"
#include "platform/keys.h"
#include "platform/sim/dos_services.h"
#include "platform/sim/keyboard_bios.h"
#include "platform/sim/machine.h"
#include "platform/sim/serial_line.h"
#include "platform/sim/uart8250.h"

namespace {

using sim::Picoseconds;

constexpr Picoseconds kMs = sim::kPicosecondsPerSecond / 1000;
constexpr int kWindows = 4;
constexpr uint16_t kBases[kWindows] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kLines[kWindows] = {4, 3, 4, 3};

double ProcessCpuSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Key {
  uint8_t scan;
  uint8_t shift;
};

class FourWindowStream final : private sim::HostHooks {
 public:
  FourWindowStream() : machine_(Options()), directory_(machine_) {
    std::vector<std::string> words;
    std::vector<sim::Uart8250*> uarts;
    for (int i = 0; i < kWindows; ++i) {
      uarts.push_back(&machine_.AddUart(kBases[i], kLines[i]));
      // Left at 38400 8N1: the window opens the port with the chip's
      // settings, as the process figure's keys set them.
      const uint16_t base = kBases[i];
      bench::LeaveUartAt(machine_, base, 3);
      char com[32];
      snprintf(com, sizeof com, "/COM=%d,%Xh,%d", i + 1, base, kLines[i]);
      words.push_back(com);
    }
    sim::ConnectNullModem(*uarts[0], *uarts[2]);
    sim::ConnectNullModem(*uarts[1], *uarts[3]);
    machine_.Dos().SetParameters(words);
  }

  sim::Machine& Pc() { return machine_; }

  Picoseconds Keys(Picoseconds at, const std::vector<Key>& keys, Picoseconds gap) {
    for (const Key& k : keys) {
      machine_.Keyboard().Script(at, k.scan, 0, k.shift);
      at += gap;
    }
    return at;
  }

  int Execute() {
    machine_.SetHostHooks(this);
    const int code = machine_.Run(KorvalisMain);
    machine_.SetHostHooks(nullptr);
    return code;
  }

  Picoseconds measureFrom = 0, measureTo = 0, deadline = sim::kNever;
  bool allStreaming = false;
  Picoseconds simStart = 0, simStop = 0;
  uint64_t callsStart = 0, calls = 0, shown = 0;
  Picoseconds skippedStart = 0, skipped = 0;
  double cpuStart = 0, cpuStop = 0;

 private:
  static sim::MachineOptions Options() {
    sim::MachineOptions o;
    o.costModel = sim::SeamCostModel::Dx2Isa;
    return o;
  }
  // No wall clock: a skip may go as far as the next event.
  Picoseconds Idle(sim::Machine&, Picoseconds) override { return sim::kNever; }
  void Poll(sim::Machine& machine, bool) override {
    const Picoseconds now = machine.Now();
    if (now > deadline) QuitRequested = true;
    if (now < measureFrom || simStop != 0) return;
    if (simStart == 0) {
      allStreaming = true;
      for (int n = 1; n <= kWindows; ++n) {
        const ComWindow* w = Settings.ComDefinitions[n].WindowPtr;
        allStreaming = allStreaming && w != nullptr && w->PortOpen && w->Streaming;
        last_[n] = w != nullptr ? w->InPane[kInPaneSize - 1] : 0;
      }
      simStart = now;
      callsStart = machine.SeamCallCount();
      skippedStart = machine.SkippedTime();
      cpuStart = ProcessCpuSeconds();
      return;
    }
    for (int n = 1; n <= kWindows; ++n) {
      const uint8_t c = Settings.ComDefinitions[n].WindowPtr->InPane[kInPaneSize - 1];
      if (c != last_[n]) ++shown;
      last_[n] = c;
    }
    if (now >= measureTo) {
      simStop = now;
      calls = machine.SeamCallCount() - callsStart;
      skipped = machine.SkippedTime() - skippedStart;
      cpuStop = ProcessCpuSeconds();
    }
  }

  sim::Machine machine_;
  bench::ProgramDirectory directory_;
  uint8_t last_[kWindows + 1] = {};
};

Key AltNumber(int n) { return {static_cast<uint8_t>(ScanAlt1 + n - 1), kAltFlag}; }
constexpr Key kEnd{ScanEnd, 0}, kLeft{ScanLeft, 0}, kUp{ScanUp, 0}, kPgDn{ScanPgDn, 0};

void BM_FourWindowsStreaming38400(benchmark::State& state) {
  std::string label;
  const Picoseconds measured = 20'000 * kMs;
  for (auto _ : state) {
    FourWindowStream run;
    // Open every port (IRQ, End: LOOP, Left: OUT, Up: OPEN/CLOSE, PgDn:
    // open), then from each window's IRQ field to OUT and PgDn: the ASCII
    // run, as the process figure's keys do.
    Picoseconds t = 500 * kMs;
    for (int n = 1; n <= kWindows; ++n)
      t = run.Keys(t, {AltNumber(n), kEnd, kLeft, kUp, kPgDn}, 5 * kMs);
    t += 10 * kMs;
    for (int n = 1; n <= kWindows; ++n)
      t = run.Keys(t, {AltNumber(n), kEnd, kLeft, kPgDn}, 5 * kMs);
    run.measureFrom = t + 200 * kMs;
    run.measureTo = run.measureFrom + measured;
    run.Keys(run.measureTo + 10 * kMs, {{ScanAltX, kAltFlag}}, kMs);
    run.Pc().Keyboard().Script(run.measureTo + 11 * kMs, ScanO, 'O', 0);
    run.deadline = run.measureTo + 2000 * kMs;
    const int code = run.Execute();
    if (code != 0 || !run.allStreaming || run.simStop == 0) {
      state.SkipWithError("the windows did not all open and stream");
      return;
    }
    const double simSeconds =
        static_cast<double>(run.simStop - run.simStart) / sim::kPicosecondsPerSecond;
    state.counters["sim_stream_cpu"] = (run.cpuStop - run.cpuStart) / simSeconds;
    // 8N1 at 38400: 3840 characters a second into each IN pane.
    state.counters["sim_stream_shown_rate"] =
        static_cast<double>(run.shown) / (3840.0 * kWindows * simSeconds);
    state.counters["sim_stream_seam_calls_per_s"] = static_cast<double>(run.calls) / simSeconds;
    state.counters["sim_stream_skipped_share"] =
        static_cast<double>(run.skipped) / static_cast<double>(run.simStop - run.simStart);
    // The run's own fingerprint, exact: a change that only makes the host
    // faster leaves every one of these numbers as it was.
    char text[160];
    snprintf(text, sizeof text,
             "4 windows at 38400, 486 costs; calls %llu, shown %llu, ends at %llu ps",
             static_cast<unsigned long long>(run.Pc().SeamCallCount()),
             static_cast<unsigned long long>(run.shown),
             static_cast<unsigned long long>(run.Pc().Now()));
    label = text;
  }
  state.SetLabel(label);
}
BENCHMARK(BM_FourWindowsStreaming38400)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
