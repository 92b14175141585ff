// The stack of overlapping windows. Every window's save buffer holds what
// lies directly under it, and every cell write is routed either to the
// screen or into the save buffer of the lowest window above that covers the
// cell; so the screen is never repainted, only cells exchanged.
#ifndef KORVALIS_SCREEN_WINDOW_STACK_H
#define KORVALIS_SCREEN_WINDOW_STACK_H

#include <stdint.h>

#include "screen/video.h"
#include "screen/window.h"

extern Window* StackBottom;
extern Window* StackTop;
extern uint16_t WindowCount;
// The window the keys act on: double frame, owner of the hardware cursor.
extern Window* ActiveWindow;

// Frame characters in the order top-left, top-right, bottom-right,
// bottom-left, horizontal, vertical.
struct FrameSet {
  uint8_t TopLeft;
  uint8_t TopRight;
  uint8_t BottomRight;
  uint8_t BottomLeft;
  uint8_t Horizontal;
  uint8_t Vertical;
};
extern const FrameSet DoubleFrame;  // the active window
extern const FrameSet SingleFrame;  // every other framed window

const uint8_t kTitleBullet = 0xF9;

// Links.
Window* FindLevelTop(int8_t level);          // topmost window of Level <= level
Window* FindLevelBelow(int8_t level);        // topmost window of Level < level
void InsertAbove(Window* below, Window* w);  // below null: new bottom
void Unlink(Window* w);

// Covers.
bool Overlaps(const Window* a, const Window* b);
void RecomputeCovers();

// Cells.
// SwapCell calls since start: what an operation costs, read by the
// benchmark and the cost checks.
extern uint32_t SwapCellCount;
Cell SwapCell(Window* w, Cell cell, uint8_t col, uint8_t row);
void SwapWindow(Window* w);
bool IsCellVisible(const Window* w, uint8_t col, uint8_t row);

// Cursor.
void PlaceCursor(Window* w);
void UpdateCursorShape(Window* w);
void SetCursorVisible(Window* w, bool on);
// After a stack change made on w: when another window is active, shows or
// hides the cursor for that one (w may have covered or uncovered its cursor
// cell), else UpdateCursorShape(w).
void UpdateActiveCursor(Window* w);

// Frames and titles.
void DrawFrame(Window* w, const FrameSet& set);
void DrawTitle(Window* w);
void DrawBorder(Window* w);
uint8_t HexDigit(uint8_t value);

// Activation, moving and restacking.
void DeactivateWindow();
bool ActivateNumber(uint8_t number);
void MoveWindow(Window* w, uint8_t x, uint8_t y);
void RaiseToLevelTop(Window* w);
void LowerToLevelBottom(Window* w);
void RaiseOne(Window* w);
void LowerOne(Window* w);

#endif
