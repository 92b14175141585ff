// What window operations cost in cells: SwapCell calls per move, raise and
// activation of a 20 x 17 window (a COM window's size) among 16 others of
// the same size on a 25-row colour screen. The cells are the figure; the
// time is what the simulated screen makes of them.
#include <benchmark/benchmark.h>

#include <vector>

#include "config/settings.h"
#include "platform/sim/machine.h"
#include "screen/text_window.h"
#include "screen/video.h"
#include "screen/window_stack.h"

namespace {

struct Desk {
  Desk() {
    StackBottom = StackTop = ActiveWindow = nullptr;
    WindowCount = 0;
    Settings.DisplayType = DisplayCga;
    Settings.BlackWhite = false;
    InitVideo();
    CursorOff();
    SetBlockCursor();
    DrawDesktop();
    // Sixteen COM windows in four columns of 20, staggered down the
    // desktop so that each overlaps its neighbours, then the one measured
    // in the middle of them.
    for (int i = 0; i < 16; ++i) {
      WindowSpec spec{};
      spec.Title = MakeTitle("COM");
      spec.X = static_cast<uint8_t>((i % 4) * 20);
      spec.Y = static_cast<uint8_t>((i / 4) * 2);
      spec.Width = 20;
      spec.Height = 17;
      spec.Number = static_cast<uint8_t>(i + 1);
      others[static_cast<size_t>(i)].Init(spec);
    }
    WindowSpec spec{};
    spec.Title = MakeTitle("COM0");
    spec.X = 30;
    spec.Y = 3;
    spec.Width = 20;
    spec.Height = 17;
    spec.Number = 0;
    subject.Init(spec);
  }
  ~Desk() {
    subject.Done();
    for (TextWindow& t : others) t.Done();
  }
  sim::Machine machine;
  std::vector<TextWindow> others = std::vector<TextWindow>(16);
  TextWindow subject{};
};

void BM_MoveWindow(benchmark::State& state) {
  Desk d;
  Window* w = d.subject.Win;
  uint64_t cells = 0, moves = 0;
  for (auto _ : state) {
    const uint32_t before = SwapCellCount;
    MoveWindow(w, static_cast<uint8_t>(w->X == 30 ? 31 : 30), w->Y);
    cells += SwapCellCount - before;
    ++moves;
  }
  state.counters["cells_per_move"] = static_cast<double>(cells) / static_cast<double>(moves);
}
BENCHMARK(BM_MoveWindow);

void BM_RaiseWindow(benchmark::State& state) {
  Desk d;
  Window* w = d.subject.Win;
  uint64_t cells = 0, raises = 0;
  for (auto _ : state) {
    LowerToLevelBottom(w);
    const uint32_t before = SwapCellCount;
    RaiseToLevelTop(w);
    cells += SwapCellCount - before;
    ++raises;
  }
  state.counters["cells_per_raise"] = static_cast<double>(cells) / static_cast<double>(raises);
}
BENCHMARK(BM_RaiseWindow);

// Activation from the bottom of the stack, with another window active: the
// other one's border turns single, the window comes up and gets its double
// border.
void BM_ActivateWindow(benchmark::State& state) {
  Desk d;
  Window* w = d.subject.Win;
  uint64_t cells = 0, activations = 0;
  for (auto _ : state) {
    ActivateNumber(6);
    LowerToLevelBottom(w);
    const uint32_t before = SwapCellCount;
    ActivateNumber(0);
    cells += SwapCellCount - before;
    ++activations;
  }
  state.counters["cells_per_activate"] =
      static_cast<double>(cells) / static_cast<double>(activations);
}
BENCHMARK(BM_ActivateWindow);

}  // namespace
