// Routing of window cells to the screen or into a covering window's save
// buffer.
#include "screen/window_stack.h"

uint32_t SwapCellCount = 0;

namespace {

bool Contains(const Window* c, uint16_t sx, uint16_t sy) {
  return c->X <= sx && sx < c->X + c->Width && c->Y <= sy && sy < c->Y + c->Height;
}

// Where w's cell at screen column sx, desktop row sy lives when a window
// above covers it: the save buffer of the first covering window found going
// up, the lowest one that holds the cell. Null when the cell is on the
// screen.
Cell* CoveredSlot(const Window* w, uint16_t sx, uint16_t sy) {
  Window* c = w->FirstCover;
  for (uint16_t n = w->CoverCount; n != 0; --n, c = c->Above) {
    if (Contains(c, sx, sy)) return &c->SaveBuffer[(sy - c->Y) * c->Width + (sx - c->X)];
  }
  return nullptr;
}

}  // namespace

Cell SwapCell(Window* w, Cell cell, uint8_t col, uint8_t row) {
  ++SwapCellCount;
  if (col >= w->Width || row >= w->Height) return cell;
  const uint16_t sx = static_cast<uint16_t>(w->X + col);
  const uint16_t sy = static_cast<uint16_t>(w->Y + row);
  // Most windows lie uncovered: their cells go to the screen without the
  // search.
  if (w->CoverCount != 0) {
    if (Cell* slot = CoveredSlot(w, sx, sy)) {
      const Cell old = *slot;
      *slot = cell;
      return old;
    }
  }
  const uint8_t screenRow = static_cast<uint8_t>(sy + 1);
  Cell old = ReadScreen(static_cast<uint8_t>(sx), screenRow);
  WriteScreen(static_cast<uint8_t>(sx), screenRow, cell);
  return old;
}

void SwapWindow(Window* w) {
  Cell* entry = w->SaveBuffer;
  for (uint8_t row = 0; row < w->Height; ++row) {
    for (uint8_t col = 0; col < w->Width; ++col, ++entry) {
      *entry = SwapCell(w, *entry, col, row);
    }
  }
}

bool IsCellVisible(const Window* w, uint8_t col, uint8_t row) {
  if (col >= w->Width || row >= w->Height) return false;
  const uint16_t sx = static_cast<uint16_t>(w->X + col);
  const uint16_t sy = static_cast<uint16_t>(w->Y + row);
  return CoveredSlot(w, sx, sy) == nullptr;
}
