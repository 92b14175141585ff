// Activation, moving and restacking. Each change takes the window off the
// screen with SwapWindow, changes its place or depth, recomputes the covers
// and puts it back: only the window's own cells are exchanged.
#include "screen/window_stack.h"

void DeactivateWindow() {
  Window* w = ActiveWindow;
  if (w == nullptr) return;
  ActiveWindow = nullptr;
  DrawBorder(w);
  UpdateCursorShape(w);
}

bool ActivateNumber(uint8_t number) {
  if (number == kNoWindowNumber) return false;
  for (Window* w = StackBottom; w != nullptr; w = w->Above) {
    if (w->Number != number) continue;
    DeactivateWindow();
    ActiveWindow = w;
    RaiseToLevelTop(w);
    DrawBorder(w);
    PlaceCursor(w);
    return true;
  }
  return false;
}

void MoveWindow(Window* w, uint8_t x, uint8_t y) {
  if (x + w->Width > ScreenColumns || y + w->Height > ScreenRows - 2) return;
  SwapWindow(w);
  w->X = x;
  w->Y = y;
  RecomputeCovers();
  SwapWindow(w);
  if (ActiveWindow != nullptr && ActiveWindow != w) {
    UpdateCursorShape(ActiveWindow);
  } else {
    PlaceCursor(w);
  }
}

namespace {

// Puts w directly above t (null: at the bottom). t is chosen while w is
// still linked and is never w itself.
void Restack(Window* w, Window* t) {
  SwapWindow(w);
  Unlink(w);
  InsertAbove(t, w);
  RecomputeCovers();
  SwapWindow(w);
  UpdateActiveCursor(w);
}

}  // namespace

void RaiseToLevelTop(Window* w) {
  Window* t = FindLevelTop(w->Level);
  if (t == w) return;
  Restack(w, t);
}

void LowerToLevelBottom(Window* w) {
  Window* t = FindLevelBelow(w->Level);
  if (t == w->Below) return;
  Restack(w, t);
}

void RaiseOne(Window* w) {
  Window* above = w->Above;
  if (above == nullptr || above->Level != w->Level) return;
  Restack(w, above);
}

void LowerOne(Window* w) {
  Window* below = w->Below;
  if (below == nullptr || below->Level != w->Level) return;
  Restack(w, below->Below);
}
