// Display type, video mode, row count, colour scheme and the desktop.
#include "screen/video.h"

#include "config/settings.h"
#include "platform/platform.h"

namespace {

constexpr ColourSchemeRecord kMonochrome = {
    0x70,                      // BarAttr: black on light grey
    0x07,                      // DesktopAttr: light grey on black
    0xB0,                      // DesktopChar: light shade
    0x0F,                      // FrameAttr: white on black
    0x07,                      // FillAttr: light grey on black
    0x70,                      // TitleAttr: black on light grey
    {0x00, 0x08, 0x07, 0x0F},  // black, dark grey, light grey, white
    0x00,                      // TextBackground: black
    0x70,                      // HighlightBackground: light grey
};

constexpr ColourSchemeRecord kColour = {
    0x70,                      // BarAttr: black on light grey
    0x31,                      // DesktopAttr: blue on cyan
    0xB0,                      // DesktopChar: light shade
    0x1F,                      // FrameAttr: white on blue
    0x1E,                      // FillAttr: yellow on blue
    0x4E,                      // TitleAttr: yellow on red
    {0x01, 0x03, 0x0A, 0x0E},  // blue, cyan, light green, yellow
    0x10,                      // TextBackground: blue
    0x70,                      // HighlightBackground: light grey
};

}  // namespace

const ColourSchemeRecord MonochromeScheme = kMonochrome;
const ColourSchemeRecord ColourDisplayScheme = kColour;
ColourSchemeRecord ColourScheme = kMonochrome;

uint8_t StartMode = 3;
uint16_t VideoSegment = kColourSegment;
uint16_t ScreenColumns = 80;
uint16_t ScreenRows = 25;

namespace {

const uint8_t kModeColourText = 0x03;               // 80 x 25 colour text at B800h
const uint8_t kModeMonoText = 0x07;                 // 80 x 25 monochrome text at B000h
const uint8_t kDisplayCombinationSupported = 0x1A;  // AL after AX=1A00h on a VGA BIOS

// Equipment word bits 4-5: initial video mode; 11b is 80 x 25 monochrome.
const uint16_t kEquipmentVideoMask = 0x0030;
const uint16_t kEquipmentVideoMono = 0x0030;

// Cursor start line byte: bits 0-4 the line, bits 5-6 the visibility
// control; 01b there (20h) turns the cursor off.
const uint8_t kCursorLineMask = 0x1F;
const uint8_t kCursorControlMask = 0x60;
const uint8_t kCursorDisabled = 0x20;
const uint8_t kBlockEndMda = 0x0D;     // last line of the 14-line MDA cell
const uint8_t kBlockEndColour = 0x07;  // last line of the 8-line cell

uint8_t CursorStartLine(uint16_t shape) { return static_cast<uint8_t>(shape >> 8); }
uint8_t CursorEndLine(uint16_t shape) { return static_cast<uint8_t>(shape & 0xFF); }

}  // namespace

void InitVideo() {
  StartMode = Platform::BiosGetVideoMode();
  if (Settings.DisplayType == DisplayAutomatic || Settings.DisplayType > DisplayEga) {
    uint16_t equipment = Platform::BiosEquipmentWord();
    Settings.DisplayType =
        (equipment & kEquipmentVideoMask) == kEquipmentVideoMono ? DisplayMda : DisplayCga;
  }
  ColourScheme = MonochromeScheme;
  ScreenColumns = 80;
  if (Settings.DisplayType == DisplayMda) {
    VideoSegment = kMonochromeSegment;
    ScreenRows = 25;
    Platform::BiosSetVideoMode(kModeMonoText);
    return;
  }
  VideoSegment = kColourSegment;
  if (!Settings.BlackWhite) ColourScheme = ColourDisplayScheme;
  if (Settings.DisplayType == DisplayCga) {
    ScreenRows = 25;
    Platform::BiosSetVideoMode(kModeColourText);
    return;
  }
  // EGA: keep the mode in force and switch it to the 8 x 8 font, which
  // gives 43 rows on an EGA and 50 on a VGA. Only a VGA BIOS answers the
  // display combination call.
  uint8_t active = 0;
  ScreenRows =
      Platform::BiosReadDisplayCombination(&active) == kDisplayCombinationSupported ? 50 : 43;
  Platform::BiosLoad8x8Font();
}

void RestoreVideoMode() {
  // Setting the mode also brings back the BIOS font, row count and cursor.
  Platform::BiosSetVideoMode(StartMode);
}

Cell ReadScreen(uint8_t column, uint8_t row) {
  return Platform::ReadScreenCell(VideoSegment,
                                  static_cast<uint16_t>(row * ScreenColumns + column));
}

void WriteScreen(uint8_t column, uint8_t row, Cell cell) {
  Platform::WriteScreenCell(VideoSegment, static_cast<uint16_t>(row * ScreenColumns + column),
                            cell);
}

void DrawDesktop() {
  const Cell bar = MakeCell(' ', ColourScheme.BarAttr);
  const Cell desk = MakeCell(ColourScheme.DesktopChar, ColourScheme.DesktopAttr);
  uint16_t index = 0;
  for (uint16_t c = 0; c < ScreenColumns; ++c)
    Platform::WriteScreenCell(VideoSegment, index++, bar);
  const uint16_t desktopCells = static_cast<uint16_t>((ScreenRows - 2) * ScreenColumns);
  for (uint16_t i = 0; i < desktopCells; ++i)
    Platform::WriteScreenCell(VideoSegment, index++, desk);
  for (uint16_t c = 0; c < ScreenColumns; ++c)
    Platform::WriteScreenCell(VideoSegment, index++, bar);
}

void CursorOff() {
  uint16_t shape = Platform::BiosReadCursorShape();
  uint8_t start =
      static_cast<uint8_t>((CursorStartLine(shape) & ~kCursorControlMask) | kCursorDisabled);
  Platform::BiosSetCursorShape(start, CursorEndLine(shape));
}

void CursorOn() {
  uint16_t shape = Platform::BiosReadCursorShape();
  uint8_t start = static_cast<uint8_t>(CursorStartLine(shape) & ~kCursorControlMask);
  Platform::BiosSetCursorShape(start, CursorEndLine(shape));
}

void SetBlockCursor() {
  uint16_t shape = Platform::BiosReadCursorShape();
  // Start line 0; the bits above the line number keep the cursor shown or
  // hidden as it was.
  uint8_t start = static_cast<uint8_t>(CursorStartLine(shape) & ~kCursorLineMask);
  uint8_t end =
      static_cast<uint8_t>((CursorEndLine(shape) & ~kCursorLineMask) |
                           (Settings.DisplayType == DisplayMda ? kBlockEndMda : kBlockEndColour));
  Platform::BiosSetCursorShape(start, end);
}

void SetCursorPos(uint8_t column, uint8_t row) { Platform::BiosSetCursorPosition(column, row); }
