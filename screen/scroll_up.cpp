// Scrolling a rectangle of a window up.
#include "platform/platform.h"
#include "screen/text_window.h"
#include "screen/window_stack.h"

void ScrollUp(Window* w, uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t lines,
              uint8_t attribute) {
  // The bottom test is strict: a rectangle may reach the right column of
  // the window but not its bottom row. An empty rectangle has nothing to
  // scroll (and would give the BIOS a bottom row above its top row).
  if (x + width > w->Width || y + height >= w->Height) return;
  if (width == 0 || height == 0) return;
  if (w->CoverCount == 0) {
    // Every cell of w is on the screen: one BIOS call does it.
    const uint8_t left = static_cast<uint8_t>(w->X + x);
    const uint8_t top = static_cast<uint8_t>(w->Y + y + 1);
    Platform::BiosScrollUp(lines, attribute, left, top, static_cast<uint8_t>(left + width - 1),
                           static_cast<uint8_t>(top + height - 1));
    return;
  }
  if (lines == 0 || lines > height) lines = height;
  // `lines` chains per column: each one carries the cells of rows
  // bottom - k, bottom - k - lines, ... up by `lines`, starting with a
  // blank at the bottom and dropping the cell of its top row.
  const Cell blank = MakeCell(' ', attribute);
  for (int k = 1; k <= lines; ++k) {
    for (int c = x; c < x + width; ++c) {
      Cell hand = blank;
      int r = y + height - k;
      hand = SwapCell(w, hand, static_cast<uint8_t>(c), static_cast<uint8_t>(r));
      while (r >= y + lines) {
        r -= lines;
        hand = SwapCell(w, hand, static_cast<uint8_t>(c), static_cast<uint8_t>(r));
      }
    }
  }
}
