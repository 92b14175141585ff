// The whole tester on the simulated PC, driven by keystrokes as a user
// would: sixteen COM windows, declared on the command line and wired as
// eight null-modem pairs.
//
//  - Every window opens its port through the driver (IRQ-driven, two ports
//    on each of eight lines) and streams the ASCII run at 115200 baud. The
//    figure is the characters arriving in the IN panes per simulated second
//    over what the lines can carry, and how many simulated seconds pass per
//    second of the host's CPU meanwhile.
//  - The same sixteen windows on the 486's costs, as the interactive program
//    runs them, at 38400 (the fastest speed the window's keys offer) and at
//    115200: host CPU seconds per simulated second, the process figure
//    `stream_cpu_16` without the terminal and the pacing.
//  - With the ports closed and quiet, the cells one move, raise and
//    activation of a COM window routes through SwapCell, on the screen the
//    program builds: sixteen COM windows and the supervisor's.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/korvalis_main.h"
#include "app/main_loop.h"
#include "comwin/com_window.h"
#include "config/settings.h"
#include "platform/sim/dos_services.h"
#include "platform/sim/keyboard_bios.h"
#include "platform/sim/machine.h"
#include "platform/sim/serial_line.h"
#include "platform/sim/uart8250.h"
#include "screen/window_stack.h"
#include "tests/scenario/program_state.h"

namespace {

using sim::Picoseconds;

constexpr int kWindows = 16;
constexpr Picoseconds kMs = sim::kPicosecondsPerSecond / 1000;

// What one seam call (a port access, a text-memory cell, a BIOS call, with
// the instructions up to the next one) costs in simulated time. An I/O or
// memory cycle on an 8 MHz ISA bus takes about 0.75 us with its wait states;
// the remaining quarter of a microsecond is the 15 to 20 instructions a
// 486DX2-66 runs between two accesses (a 386DX-25 would need some 3 us for
// them). CLI, STI and the indivisible increments are seam calls too, at the
// same price, though on the chip they cost a few clocks.
constexpr Picoseconds kSeamCallCost = 1'000'000;
constexpr const char* kCpuModel = "seam call 1 us: 486DX2-66 on an 8 MHz ISA bus";

// Lines 3, 4, 5, 7, 10, 11, 12 and 15 carry two ports each: COM n and its
// cable partner COM n + 8.
constexpr uint8_t kLines[8] = {3, 4, 5, 7, 10, 11, 12, 15};
uint16_t Base(int n) { return static_cast<uint16_t>(0x200 + 8 * (n - 1)); }
uint8_t Line(int n) { return kLines[(n - 1) % 8]; }

// BIOS shift flags.

struct Key {
  uint8_t scan;
  uint8_t ch;
  uint8_t shift;
};
constexpr Key kEnd{ScanEnd, 0, 0}, kLeft{ScanLeft, 0, 0}, kUp{ScanUp, 0, 0}, kPgDn{ScanPgDn, 0, 0};

// Alt with the key of window number n: digits 1..9, then letters from A.
Key AltNumber(int n) {
  if (n <= 9) return {static_cast<uint8_t>(ScanAlt1 + n - 1), 0, kAltFlag};
  const char letter = static_cast<char>('A' + n - 10);
  for (const AltLetterRow& row : AltLetterTable) {
    for (uint8_t i = 0; i < row.Count; ++i) {
      if (row.Letters[i] == letter) return {static_cast<uint8_t>(row.FirstScan + i), 0, kAltFlag};
    }
  }
  return {0, 0, 0};
}

double ProcessCpuSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What a seam call costs the simulated CPU: 1 us each, the figures of
// earlier rounds; or the 486's costs by kind of call, as the interactive
// program runs, with the idle skip free to go to the next event.
enum class Costs : uint8_t { Uniform, Dx2Isa };

// A run of the program: the PC with its sixteen UARTs, the command line, a
// keystroke script, and a hook that sees every keyboard BIOS call (once a
// main-loop pass, three times in a pass that takes a key). The UARTs are
// left at 8N1 with `divisor` by whoever used them before.
class ProgramRun : private sim::HostHooks {
 public:
  explicit ProgramRun(bool cabled, Costs costs = Costs::Uniform, uint8_t divisor = 1)
      : machine_(Options(costs)), costs_(costs) {
    korvalis_test::ResetProgram();
    char pattern[] = "/tmp/korvalis-bench-XXXXXX";
    directory_ = mkdtemp(pattern);
    machine_.Dos().SetCurrentDirectory(directory_);
    machine_.Dos().SetEnvironment("PATH", "");
    std::vector<std::string> words;
    for (int n = 1; n <= kWindows; ++n) {
      sim::Uart8250& uart = machine_.AddUart(Base(n), Line(n));
      uarts_.push_back(&uart);
      // The window shows the chip's settings and opens the port with them
      // (its own speed keys stop at 38400).
      machine_.BusWrite(static_cast<uint16_t>(Base(n) + sim::uart::LCR), sim::uart::LCR_DLAB);
      machine_.BusWrite(static_cast<uint16_t>(Base(n) + sim::uart::DLL), divisor);
      machine_.BusWrite(static_cast<uint16_t>(Base(n) + sim::uart::DLM), 0);
      machine_.BusWrite(static_cast<uint16_t>(Base(n) + sim::uart::LCR),
                        sim::uart::LCR_WLS1 | sim::uart::LCR_WLS0);
      char com[32], win[32];
      snprintf(com, sizeof com, "/COM=%d,%Xh,%d", n, Base(n), Line(n));
      // Four columns of windows, staggered down the desktop: each overlaps
      // its neighbours and the supervisor's window.
      snprintf(win, sizeof win, "/WIN=%d,%d,%d", n, ((n - 1) % 4) * 20, ((n - 1) / 4) * 2);
      words.push_back(com);
      words.push_back(win);
    }
    if (cabled) {
      for (int n = 1; n <= kWindows / 2; ++n) sim::ConnectNullModem(*uarts_[n - 1], *uarts_[n + 7]);
    }
    machine_.Dos().SetParameters(words);
  }
  ~ProgramRun() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  sim::Machine& Pc() { return machine_; }

  // Keys one after the other, `gap` apart from `at` on; the moment after
  // the last.
  Picoseconds Keys(Picoseconds at, const std::vector<Key>& keys, Picoseconds gap = kMs) {
    for (const Key& k : keys) {
      machine_.Keyboard().Script(at, k.scan, k.ch, k.shift);
      at += gap;
    }
    return at;
  }
  Picoseconds Quit(Picoseconds at) { return Keys(at, {{ScanAltX, 0, kAltFlag}, {ScanO, 'O', 0}}); }

  int Execute() {
    machine_.SetHostHooks(this);
    const int code = machine_.Run(KorvalisMain);
    machine_.SetHostHooks(nullptr);
    return code;
  }

  // Called at every keyboard BIOS call.
  virtual void Observe(bool idle) = 0;
  // Past this moment the program is told to end even if a key went astray.
  Picoseconds deadline = sim::kNever;

 private:
  static sim::MachineOptions Options(Costs costs) {
    sim::MachineOptions o;
    o.seamCallCost = kSeamCallCost;
    if (costs == Costs::Dx2Isa) o.costModel = sim::SeamCostModel::Dx2Isa;
    return o;
  }
  // On uniform costs the observers count every pass: none is skipped.
  Picoseconds Idle(sim::Machine& machine, Picoseconds) override {
    return costs_ == Costs::Uniform ? machine.Now() : sim::kNever;
  }
  void Poll(sim::Machine& machine, bool idle) override {
    Observe(idle);
    if (machine.Now() > deadline) QuitRequested = true;
  }

  sim::Machine machine_;
  Costs costs_;
  std::vector<sim::Uart8250*> uarts_;
  std::string directory_;
};

// The first key comes once the program has drawn its sixteen windows:
// keys typed earlier would wait in the BIOS buffer, and past its sixteenth
// entry be dropped.
constexpr Picoseconds kStartUp = 500 * kMs;

const ComWindow* WindowOf(int n) { return Settings.ComDefinitions[n].WindowPtr; }

// ---------------------------------------------------------------- streaming

class StreamRun final : public ProgramRun {
 public:
  explicit StreamRun(Costs costs = Costs::Uniform, uint8_t divisor = 1)
      : ProgramRun(true, costs, divisor) {}

  Picoseconds measureFrom = 0, measureTo = 0;
  bool allStreaming = false;
  // Characters that reached an IN pane while measured; a covered pane's
  // cells go into the save buffer of the window above, and count the same.
  uint64_t shown = 0;
  uint64_t gaps = 0;  // of them, those that were not the run's next one
  Picoseconds simStart = 0, simStop = 0;
  // Main-loop passes (one keyboard call each: no keys come meanwhile) and
  // seam calls, interrupt handlers' included.
  uint64_t passes = 0, seamCallsAtStart = 0, seamCalls = 0;
  double cpuStart = 0, cpuStop = 0;
  Picoseconds skippedStart = 0, skipped = 0;  // by the idle skip

  void Observe(bool) override {
    const Picoseconds now = Pc().Now();
    if (now < measureFrom) return;
    if (simStart == 0) {
      allStreaming = true;
      for (int n = 1; n <= kWindows; ++n) {
        const ComWindow* w = WindowOf(n);
        allStreaming = allStreaming && w != nullptr && w->PortOpen && w->Streaming;
        last_[n] = w != nullptr ? w->InPane[kInPaneSize - 1] : 0;
      }
      simStart = now;
      seamCallsAtStart = Pc().SeamCallCount();
      cpuStart = ProcessCpuSeconds();
      skippedStart = Pc().SkippedTime();
      return;
    }
    if (simStop != 0) return;
    ++passes;
    // The window takes at most one character a pass, and the run has no
    // character twice in a row: a new last cell is one new character.
    for (int n = 1; n <= kWindows; ++n) {
      const uint8_t c = WindowOf(n)->InPane[kInPaneSize - 1];
      if (c == last_[n]) continue;
      ++shown;
      const uint8_t expected = last_[n] == 0x7F ? 0x21 : static_cast<uint8_t>(last_[n] + 1);
      if (last_[n] != 0 && c != expected) ++gaps;
      last_[n] = c;
    }
    if (now >= measureTo) {
      simStop = now;
      seamCalls = Pc().SeamCallCount() - seamCallsAtStart;
      cpuStop = ProcessCpuSeconds();
      skipped = Pc().SkippedTime() - skippedStart;
    }
  }

 private:
  uint8_t last_[kWindows + 1] = {};
};

// Opens every port first (IRQ, End: LOOP, Left: OUT, Up: OPEN/CLOSE, PgDn:
// open), so that no key falls in a pass that redraws a window; then goes
// from each window's IRQ field to OUT and PgDn: the ASCII run. Measures
// `measured` from 200 ms after the last key; false if a window did not
// stream.
bool Stream(StreamRun& run, Picoseconds measured) {
  Picoseconds t = kStartUp;
  for (int n = 1; n <= kWindows; ++n) {
    t = run.Keys(t, {AltNumber(n), kEnd, kLeft, kUp, kPgDn}, 2 * kMs);
  }
  t += 10 * kMs;
  for (int n = 1; n <= kWindows; ++n) t = run.Keys(t, {AltNumber(n), kEnd, kLeft, kPgDn}, 5 * kMs);
  run.measureFrom = t + 200 * kMs;
  run.measureTo = run.measureFrom + measured;
  run.Quit(run.measureTo + 10 * kMs);
  run.deadline = run.measureTo + 2000 * kMs;
  const int code = run.Execute();
  return code == 0 && run.allStreaming && run.simStop != 0;
}

void BM_WholeTesterStreaming(benchmark::State& state) {
  const Picoseconds measured = 10'000 * kMs;
  for (auto _ : state) {
    StreamRun run;
    if (!Stream(run, measured)) {
      state.SkipWithError("the windows did not all open and stream");
      return;
    }
    const double simSeconds =
        static_cast<double>(run.simStop - run.simStart) / sim::kPicosecondsPerSecond;
    // CPU seconds, not wall seconds: the host is shared.
    const double hostSeconds = run.cpuStop - run.cpuStart;
    // 8N1: 10 bits a character, 11520 characters a second at 115200 baud.
    const double capacity = 11520.0 * kWindows * simSeconds;
    state.counters["window_stream_rate"] = static_cast<double>(run.shown) / capacity;
    state.counters["window_stream_gaps"] = static_cast<double>(run.gaps);
    state.counters["sim_speed"] = simSeconds / hostSeconds;
    state.counters["seam_calls_per_pass"] =
        static_cast<double>(run.seamCalls) / static_cast<double>(run.passes);
    state.counters["seam_call_cost_ns"] = static_cast<double>(kSeamCallCost) / 1000.0;
  }
  state.SetLabel(kCpuModel);
}
BENCHMARK(BM_WholeTesterStreaming)->Iterations(1)->Unit(benchmark::kMillisecond);

// The argument is the speed in baud.
void BM_SixteenWindowsStreaming486(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  const Picoseconds measured = 10'000 * kMs;
  const std::string suffix = "_16_" + std::to_string(baud);
  std::string label;
  for (auto _ : state) {
    StreamRun run(Costs::Dx2Isa, static_cast<uint8_t>(115200 / baud));
    if (!Stream(run, measured)) {
      state.SkipWithError("the windows did not all open and stream");
      return;
    }
    const double simSeconds =
        static_cast<double>(run.simStop - run.simStart) / sim::kPicosecondsPerSecond;
    state.counters["sim_stream_cpu" + suffix] = (run.cpuStop - run.cpuStart) / simSeconds;
    // 8N1: 10 bits a character.
    const double capacity = baud / 10.0 * kWindows * simSeconds;
    state.counters["sim_stream_shown_rate" + suffix] = static_cast<double>(run.shown) / capacity;
    state.counters["sim_stream_skipped_share" + suffix] =
        static_cast<double>(run.skipped) / static_cast<double>(run.simStop - run.simStart);
    // The run's fingerprint, exact: a change that only makes the host
    // faster leaves these numbers as they were.
    char text[128];
    snprintf(text, sizeof text, "16 windows, 486 costs; calls %llu, shown %llu, ends at %llu ps",
             static_cast<unsigned long long>(run.Pc().SeamCallCount()),
             static_cast<unsigned long long>(run.shown),
             static_cast<unsigned long long>(run.Pc().Now()));
    label = text;
  }
  state.SetLabel(label);
}
BENCHMARK(BM_SixteenWindowsStreaming486)
    ->Arg(38400)
    ->Arg(115200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------- window operations

enum Measure : uint8_t { NotMeasured, Moving, Raising, Activating };

class CellRun final : public ProgramRun {
 public:
  CellRun() : ProgramRun(false) {}

  // What each scripted key is, in order.
  std::deque<Measure> tags;
  uint64_t cells[4] = {};
  uint64_t count[4] = {};
  uint64_t idleCells = 0;

  void Observe(bool idle) override {
    const uint32_t now = SwapCellCount;
    if (!inKey_ && !idle && !tags.empty()) {
      // A key waits: this pass takes it.
      if (!started_) lastIdle_ = now;
      started_ = true;
      inKey_ = true;
      start_ = now;
      tag_ = tags.front();
      tags.pop_front();
    } else if (inKey_ && idle) {
      // The first pass after the key's one.
      cells[tag_] += now - start_;
      ++count[tag_];
      inKey_ = false;
    } else if (!inKey_ && idle && started_) {
      idleCells += now - lastIdle_;
    }
    if (idle) lastIdle_ = now;
  }

 private:
  bool started_ = false;  // the first key was seen: the start-up drawing is over
  bool inKey_ = false;
  Measure tag_ = NotMeasured;
  uint32_t start_ = 0, lastIdle_ = 0;
};

void BM_WholeTesterWindowCells(benchmark::State& state) {
  constexpr int kRounds = 20;
  // COM6 sits in the second column and row of windows, overlapped on every
  // side; COM11 is the window made active before each activation of COM6.
  constexpr int kSubject = 6, kOther = 11;
  const Key right{ScanRight, 0, kLeftShiftFlag}, left{ScanLeft, 0, kLeftShiftFlag};
  const Key top{ScanCtrlPgUp, 0, kLeftShiftFlag | kCtrlFlag},
      bottom{ScanCtrlPgDn, 0, kLeftShiftFlag | kCtrlFlag};
  for (auto _ : state) {
    CellRun run;
    Picoseconds t = kStartUp;
    auto key = [&](Key k, Measure m) {
      t = run.Keys(t, {k}, 5 * kMs);
      run.tags.push_back(m);
    };
    key(AltNumber(kSubject), NotMeasured);
    for (int i = 0; i < kRounds; ++i) {
      key(right, Moving);
      key(left, Moving);
    }
    for (int i = 0; i < kRounds; ++i) {
      key(bottom, NotMeasured);
      key(top, Raising);
    }
    for (int i = 0; i < kRounds; ++i) {
      key(bottom, NotMeasured);
      key(AltNumber(kOther), NotMeasured);
      key(AltNumber(kSubject), Activating);
    }
    run.Quit(t + 10 * kMs);
    run.deadline = t + 1000 * kMs;
    const int code = run.Execute();
    if (code != 0 || run.count[Moving] != 2 * kRounds || run.count[Raising] != kRounds ||
        run.count[Activating] != kRounds) {
      state.SkipWithError("a key was not seen in a pass of its own");
      return;
    }
    auto per = [&](Measure m) {
      return static_cast<double>(run.cells[m]) / static_cast<double>(run.count[m]);
    };
    state.counters["cells_per_move"] = per(Moving);
    state.counters["cells_per_raise"] = per(Raising);
    state.counters["cells_per_activate"] = per(Activating);
    // Passes without a key draw nothing while the ports are quiet; were it
    // otherwise, the figures above would include it.
    state.counters["cells_in_idle_passes"] = static_cast<double>(run.idleCells);
  }
}
BENCHMARK(BM_WholeTesterWindowCells)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
