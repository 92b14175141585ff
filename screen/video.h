// The text screen: display type, video mode, row count, colour scheme, the
// desktop and the hardware cursor. Everything else on the screen is drawn
// by the window stack (window_stack.h) on top of what is set up here.
#ifndef KORVALIS_SCREEN_VIDEO_H
#define KORVALIS_SCREEN_VIDEO_H

#include <stdint.h>

// One text cell: character (code page 437) in the low byte, PC text
// attribute in the high byte (bits 0-3 foreground, 4-6 background, 7 blink).
typedef uint16_t Cell;

constexpr Cell MakeCell(uint8_t character, uint8_t attribute) {
  return static_cast<Cell>(character | (attribute << 8));
}
constexpr uint8_t CellChar(Cell cell) { return static_cast<uint8_t>(cell & 0xFF); }
constexpr uint8_t CellAttr(Cell cell) { return static_cast<uint8_t>(cell >> 8); }

// The attributes every drawing uses, chosen once by InitVideo.
struct ColourSchemeRecord {
  uint8_t BarAttr;              // top and bottom screen rows
  uint8_t DesktopAttr;          // desktop pattern
  uint8_t DesktopChar;          // desktop pattern character
  uint8_t FrameAttr;            // window frames and the bullet after a title
  uint8_t FillAttr;             // blank interior of a new window
  uint8_t TitleAttr;            // window title and number digit
  uint8_t TextColour[4];        // text foregrounds of the style colours 0..3
  uint8_t TextBackground;       // normal text background
  uint8_t HighlightBackground;  // highlighted text background
};

extern const ColourSchemeRecord MonochromeScheme;
extern const ColourSchemeRecord ColourDisplayScheme;

// The scheme in force (the monochrome one until InitVideo has run).
extern ColourSchemeRecord ColourScheme;

// Screen state, set by InitVideo and constant afterwards. Before InitVideo
// they describe an 80 x 25 colour screen.
extern uint8_t StartMode;       // BIOS video mode found at start-up
extern uint16_t VideoSegment;   // B000h (MDA) or B800h
extern uint16_t ScreenColumns;  // always 80
extern uint16_t ScreenRows;     // 25, 43 (EGA) or 50 (EGA setting on a VGA)

const uint16_t kMonochromeSegment = 0xB000;
const uint16_t kColourSegment = 0xB800;

// Reads Settings.DisplayType and Settings.BlackWhite; replaces an automatic
// DisplayType by the detected one.
void InitVideo();
void RestoreVideoMode();
// Both bars and the desktop pattern over the whole screen.
void DrawDesktop();

// The hardware cursor, through the BIOS on display page 0.
void CursorOff();                                // hidden, shape kept
void CursorOn();                                 // shown, shape kept
void SetBlockCursor();                           // full block, shown or hidden as it was
void SetCursorPos(uint8_t column, uint8_t row);  // row is a screen row

// The screen surface: the cell at screen column `column`, screen row `row`.
Cell ReadScreen(uint8_t column, uint8_t row);
void WriteScreen(uint8_t column, uint8_t row, Cell cell);

#endif
