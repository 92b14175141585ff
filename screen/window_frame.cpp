// Frames, titles and the window number digit.
#include "screen/window_stack.h"

const FrameSet DoubleFrame = {0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xBA};
const FrameSet SingleFrame = {0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3};

uint8_t HexDigit(uint8_t value) {
  if (value == kNoWindowNumber) return 0;
  if (value < 10) return static_cast<uint8_t>('0' + value);
  return static_cast<uint8_t>('A' + (value - 10));
}

void DrawFrame(Window* w, const FrameSet& set) {
  const uint8_t a = ColourScheme.FrameAttr;
  const int right = w->Width - 1;
  const int bottom = w->Height - 1;
  // Clockwise from the top-left corner.
  SwapCell(w, MakeCell(set.TopLeft, a), 0, 0);
  for (int c = 1; c < right; ++c)
    SwapCell(w, MakeCell(set.Horizontal, a), static_cast<uint8_t>(c), 0);
  SwapCell(w, MakeCell(set.TopRight, a), static_cast<uint8_t>(right), 0);
  for (int r = 1; r < bottom; ++r) {
    SwapCell(w, MakeCell(set.Vertical, a), static_cast<uint8_t>(right), static_cast<uint8_t>(r));
  }
  SwapCell(w, MakeCell(set.BottomRight, a), static_cast<uint8_t>(right),
           static_cast<uint8_t>(bottom));
  for (int c = right - 1; c >= 1; --c) {
    SwapCell(w, MakeCell(set.Horizontal, a), static_cast<uint8_t>(c), static_cast<uint8_t>(bottom));
  }
  SwapCell(w, MakeCell(set.BottomLeft, a), 0, static_cast<uint8_t>(bottom));
  for (int r = bottom - 1; r >= 1; --r)
    SwapCell(w, MakeCell(set.Vertical, a), 0, static_cast<uint8_t>(r));
}

void DrawTitle(Window* w) {
  const uint8_t t = ColourScheme.TitleAttr;
  const uint8_t digit = HexDigit(w->Number);
  // The title is cut so that two blanks, the bullet, the digit and both
  // corners still fit.
  int n = w->Title.Length;
  while (n > 0 && n + 6 > w->Width) --n;
  if (n == 0) {
    SwapCell(w, MakeCell(digit, t), static_cast<uint8_t>(w->Width / 2), 0);
    return;
  }
  const int s = (w->Width - n - 6) / 2 + 1;
  SwapCell(w, MakeCell(' ', t), static_cast<uint8_t>(s), 0);
  for (int i = 0; i < n; ++i)
    SwapCell(w, MakeCell(w->Title.Chars[i], t), static_cast<uint8_t>(s + 1 + i), 0);
  SwapCell(w, MakeCell(' ', t), static_cast<uint8_t>(s + n + 1), 0);
  SwapCell(w, MakeCell(kTitleBullet, ColourScheme.FrameAttr), static_cast<uint8_t>(s + n + 2), 0);
  SwapCell(w, MakeCell(digit, t), static_cast<uint8_t>(s + n + 3), 0);
}

void DrawBorder(Window* w) {
  if ((w->Flags & Window::Framed) == 0) return;
  DrawFrame(w, w == ActiveWindow ? DoubleFrame : SingleFrame);
  DrawTitle(w);
}
