// The simulated text screen drawn on an ANSI terminal.
//
// The renderer keeps a shadow of what the terminal shows and sends only the
// cells that differ, with the PC attributes as SGR colours, in one string per
// frame. It also follows the hardware cursor: its place, its shape (block or
// underline, DECSCUSR) and whether it shows.
//
// Colours: the PC's colour number has blue in bit 0 and red in bit 2, ANSI's
// the other way round; intensity picks the bright foregrounds 90-97 and bit 7
// of the attribute is blink (SGR 5). Mode 7 (monochrome) attributes mean
// normal, bright, underline, reverse and invisible instead. A terminal
// without colour (TerminalLook) gets every attribute as a monochrome screen
// shows it: bold, underline, reverse, blink, or nothing drawn.
//
// Characters go out as the TerminalLook says: UTF-8, or the terminal's own
// codeset with its line-drawing set entered and left around the line
// characters (never left entered between frames).
//
// A terminal with fewer rows than the screen shows a band of it: from the
// first desktop row (the blank top bar left out), moved to keep the active
// window (the one framed in double lines) and a visible cursor in view. One narrower than 80
// columns shows a notice instead.
#ifndef KORVALIS_PLATFORM_HOST_SCREEN_RENDERER_H
#define KORVALIS_PLATFORM_HOST_SCREEN_RENDERER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/console/terminal_look.h"

namespace host {

struct ScreenImage {
  static constexpr int kColumns = 80;
  int rows = 25;
  bool monochrome = false;      // mode 7 attributes
  std::vector<uint16_t> cells;  // rows * 80, character low, attribute high
  int cursorColumn = 0;
  int cursorRow = 0;
  bool cursorVisible = false;
  bool cursorBlock = false;  // else an underline

  uint16_t Cell(int column, int row) const {
    return cells[static_cast<size_t>(row) * kColumns + column];
  }
};

class ScreenRenderer {
 public:
  using Nanoseconds = uint64_t;
  static constexpr Nanoseconds kFrameInterval = 1'000'000'000 / 60;

  // The terminal's size; the next frame redraws everything.
  void SetTerminalSize(int columns, int rows);
  // How the terminal shows colours and characters (default: colour, UTF-8);
  // the next frame redraws everything.
  void SetLook(const TerminalLook& look) {
    look_ = look;
    full_ = true;
  }
  // The terminal's contents are unknown (after a resume): redraw everything.
  void Invalidate() {
    full_ = true;
    cursorShown_ = -1;
    cursorShape_ = -1;
    sgrAttr_ = -1;
  }
  // A frame may go out now: `interval` after the last one (at most 60 a
  // second by default).
  bool FrameDue(Nanoseconds now, Nanoseconds interval = kFrameInterval) const {
    return !framed_ || now - lastFrame_ >= interval;
  }
  Nanoseconds NextFrameAt(Nanoseconds interval = kFrameInterval) const {
    return framed_ ? lastFrame_ + interval : 0;
  }

  // The bytes that bring the terminal to `image`; empty when it shows it
  // already. Counts as a frame when not empty.
  std::string Render(const ScreenImage& image, Nanoseconds now);

  // The first screen row shown on the terminal's first row.
  int TopRow() const { return top_; }

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  void Notice(std::string& out);
  void ChooseTop(const ScreenImage& image);
  void AppendCell(std::string& out, uint16_t cell, bool monochrome);
  std::string Sgr(uint8_t attribute, bool monochrome) const;

  TerminalLook look_;
  bool inLineDrawing_ = false;
  int termColumns_ = 80;
  int termRows_ = 25;
  int top_ = 0;
  int imageRows_ = -1;
  bool full_ = true;
  bool noticeShown_ = false;
  std::vector<uint32_t> shadow_;  // per terminal cell of the band: the screen cell it shows
  // What the terminal's state is believed to be.
  int cursorShown_ = -1;  // -1 unknown
  int sgrAttr_ = -1;      // the colours the terminal has in effect, -1 unknown
  int cursorShape_ = -1;
  int cursorAtRow_ = -1;  // where the cursor was left when no cell was written
  int cursorAtColumn_ = -1;
  bool framed_ = false;
  Nanoseconds lastFrame_ = 0;
};

// The SGR parameters ("0;93;44") for a PC attribute.
std::string AttributeSgr(uint8_t attribute, bool monochrome);

// A PC attribute as a screen without colour shows it. A colour attribute
// reads as reverse on a background other than black or blue (the dark ones
// the colour scheme writes its text on), bright as bold, and fore- and
// background alike as nothing drawn; a mode 7 attribute as the MDA decodes
// it.
struct PlainAttribute {
  bool invisible = false;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
};
PlainAttribute WithoutColour(uint8_t attribute, bool monochrome);

}  // namespace host

#endif
