// The hardware cursor follows the active window: shown at its cursor cell
// when that window asks for it and the cell is not covered.
#include "screen/window_stack.h"

void UpdateCursorShape(Window* w) {
  if (w == ActiveWindow) {
    if ((w->Flags & Window::CursorVisible) != 0 && IsCellVisible(w, w->CursorX, w->CursorY)) {
      CursorOn();
    } else {
      CursorOff();
    }
  } else if (ActiveWindow == nullptr) {
    CursorOff();
  }
}

void PlaceCursor(Window* w) {
  if (w == ActiveWindow && (w->Flags & Window::CursorVisible) != 0) {
    SetCursorPos(static_cast<uint8_t>(w->X + w->CursorX),
                 static_cast<uint8_t>(w->Y + w->CursorY + 1));
  }
  UpdateCursorShape(w);
}

void SetCursorVisible(Window* w, bool on) {
  if (on) {
    w->Flags = static_cast<uint8_t>(w->Flags | Window::CursorVisible);
  } else {
    w->Flags = static_cast<uint8_t>(w->Flags & ~Window::CursorVisible);
  }
  PlaceCursor(w);
}

void UpdateActiveCursor(Window* w) {
  UpdateCursorShape(ActiveWindow != nullptr ? ActiveWindow : w);
}
