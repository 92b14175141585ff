// A fresh simulated PC with the screen set up as the program does it at
// start: InitVideo, CursorOff, SetBlockCursor, DrawDesktop.
#ifndef KORVALIS_TESTS_SCREEN_SCREEN_FIXTURE_H
#define KORVALIS_TESTS_SCREEN_SCREEN_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/video_bios.h"
#include "screen/text_window.h"
#include "screen/video.h"
#include "screen/window_stack.h"

inline sim::MachineOptions WithAdapter(sim::Adapter adapter) {
  sim::MachineOptions options;
  options.adapter = adapter;
  return options;
}

struct SimScreen {
  explicit SimScreen(sim::Adapter adapter = sim::Adapter::Vga, uint8_t displayType = DisplayCga,
                     bool blackWhite = false)
      : machine(WithAdapter(adapter)) {
    // The stack's globals outlive a test; every machine starts with none.
    StackBottom = StackTop = ActiveWindow = nullptr;
    WindowCount = 0;
    Settings.DisplayType = displayType;
    Settings.BlackWhite = blackWhite;
    InitVideo();
    CursorOff();
    SetBlockCursor();
    DrawDesktop();
  }

  Cell At(int column, int screenRow) {
    return machine.Video().Cell(static_cast<uint8_t>(column), static_cast<uint8_t>(screenRow));
  }
  // The characters of a row of a window (desktop row y + 1 on the screen).
  std::string Text(int column, int screenRow, int count) {
    return machine.Video().RowText(static_cast<uint8_t>(screenRow)).substr(column, count);
  }
  bool CursorShown() { return machine.Video().CursorVisible(); }

  sim::Machine machine;
};

// A window's own cell at (col, row), wherever the layering keeps it: in the
// save buffer of the lowest window above it that contains the place, else on
// the screen. Found by walking the stack, not through the cover bookkeeping.
inline Cell ContentOf(SimScreen& s, const Window* w, int col, int row) {
  const int sx = w->X + col, sy = w->Y + row;
  for (const Window* c = w->Above; c != nullptr; c = c->Above) {
    if (c->X <= sx && sx < c->X + c->Width && c->Y <= sy && sy < c->Y + c->Height) {
      return c->SaveBuffer[(sy - c->Y) * c->Width + (sx - c->X)];
    }
  }
  return s.At(sx, sy + 1);
}

// The stack from bottom to top.
inline std::vector<const Window*> StackOrder() {
  std::vector<const Window*> order;
  for (const Window* w = StackBottom; w != nullptr; w = w->Above) order.push_back(w);
  return order;
}

// Every cell of the screen, row by row.
inline std::vector<Cell> Snapshot(SimScreen& s) {
  std::vector<Cell> cells;
  for (int r = 0; r < ScreenRows; ++r) {
    for (int c = 0; c < ScreenColumns; ++c) cells.push_back(s.At(c, r));
  }
  return cells;
}

inline WindowSpec Spec(uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t number,
                       const char* title = "", int8_t level = 0, bool atLevelBottom = false,
                       bool activate = false) {
  WindowSpec s{};
  s.Title = MakeTitle(title);
  s.X = x;
  s.Y = y;
  s.Width = width;
  s.Height = height;
  s.Number = number;
  s.Level = level;
  s.AtLevelBottom = atLevelBottom;
  s.Activate = activate;
  return s;
}

#endif
