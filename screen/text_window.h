// The text output object: the only way the rest of the tester puts text on
// the screen. Every cell it writes goes through SwapCell, so text written
// into a covered window lands where the layering keeps it.
#ifndef KORVALIS_SCREEN_TEXT_WINDOW_H
#define KORVALIS_SCREEN_TEXT_WINDOW_H

#include <stdint.h>

#include "platform/short_string.h"
#include "screen/video.h"
#include "screen/window.h"

// Text styles: bits 0-1 the TextColour, bit 2 the highlight background,
// bit 3 blink.
const uint8_t kStylePlain = 2;
const uint8_t kStyleEmphasised = 3;
const uint8_t kStyleHighlighted = 4;

// A plain object with a trivial constructor and destructor (it may live at
// namespace scope): Init or InitBare makes it usable, Done ends it.
class TextWindow {
 public:
  Window* Win;    // null when not initialised
  uint8_t Width;  // copies of the window's size
  uint8_t Height;
  uint8_t Col;  // text position, inside the interior
  uint8_t Row;
  uint8_t Attr;  // current text attribute

  // A framed window as the descriptor gives it (at least 3 x 3), style 3,
  // text position (1, 1), cursor hidden. A window placed past the screen's
  // right or bottom edge is pulled back inside, and the corrected X, Y are
  // written back into the caller's descriptor.
  bool Init(WindowSpec& spec);
  // An unframed window as the descriptor gives it (at least 1 x 1), blank
  // in FillAttr.
  bool InitBare(WindowSpec& spec);
  // Closes the window: what lay under it comes back; the record and the
  // save buffer are freed; no other window becomes active.
  void Done();

  Cell PutCell(Cell cell, uint8_t col, uint8_t row);
  void PutChar(uint8_t col, uint8_t row, uint8_t ch);  // interior only
  void WriteAt(uint8_t col, uint8_t row, const ShortString& s);
  void WriteAt(uint8_t col, uint8_t row, const char* s);  // NUL-terminated
  void SetStyle(uint8_t style);
  void GotoXY(uint8_t col, uint8_t row);
  void SetCursor(uint8_t col, uint8_t row);
  void ShowCursor(bool on);
  void Clear();
  void ScrollText(uint8_t lines);
  void Scroll(uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t lines,
              uint8_t attribute);
  void Raise();
  bool Activate();
  bool IsActive() const;
  uint8_t GetX() const;
  uint8_t GetY() const;
};

// Scrolls the rectangle of w with top-left corner (x, y) up by `lines`,
// filling with blanks in `attribute`; 0 lines clears it. Through the BIOS
// when no window covers w, cell by cell otherwise.
void ScrollUp(Window* w, uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t lines,
              uint8_t attribute);

#endif
