// The video BIOS of the simulated PC (INT 10h and INT 11h) and the text
// memory it manages: 80 columns by 25, 43 or 50 rows at B800h (colour modes)
// or B000h (mode 7).
//
// What is modelled, per adapter:
//   MDA  mode 7 only; colour modes are refused (no colour adapter to program).
//   CGA  modes 2 and 3 only; AX=1112h and AX=1A00h are not supported.
//   EGA  (colour display) modes 2 and 3; AX=1112h gives 43 rows; no AX=1A00h.
//   VGA  (colour display) modes 2, 3 and 7; AX=1112h gives 50 rows in the
//        colour text modes; AX=1A00h answers AL=1Ah, BL=08h.
// An unsupported mode or function leaves everything as it was, as a BIOS that
// does not know the call would.
//
// The BIOS keeps its variables in the data area at 0040:0000 as a real one
// does: equipment word (10h; INT 11h returns it, so a test may change it
// there), mode (49h), columns (4Ah), page size (4Ch), cursor position of page
// 0 (50h column, 51h row), cursor shape (60h end line, 61h start line), CRTC
// base (63h), rows - 1 (84h, EGA and VGA only) and character height (85h).
#ifndef KORVALIS_PLATFORM_SIM_VIDEO_BIOS_H
#define KORVALIS_PLATFORM_SIM_VIDEO_BIOS_H

#include <stdint.h>

#include <array>
#include <string>

#include "platform/sim/adapter.h"

namespace sim {

class VideoBios {
 public:
  static constexpr uint8_t kColumns = 80;
  static constexpr uint8_t kMaxRows = 50;
  static constexpr uint16_t kMonoSegment = 0xB000;
  static constexpr uint16_t kColourSegment = 0xB800;

  // `biosDataArea` is the machine's 256 bytes at 0040:0000; it must outlive
  // this object. The start mode is 7 on an MDA and 3 otherwise, the screen
  // blank (20h in attribute 07h), the cursor at (0, 0) with the mode's
  // default shape.
  VideoBios(Adapter adapter, uint8_t* biosDataArea);

  // ---- test face (no side effects)
  uint8_t Mode() const { return mode_; }
  uint8_t Rows() const { return rows_; }
  uint16_t Segment() const { return segment_; }
  // Character low, attribute high; 0 outside the screen.
  uint16_t Cell(uint8_t column, uint8_t row) const;
  // The 80 characters of a row as raw CP437 bytes; empty past the last row.
  std::string RowText(uint8_t row) const;
  uint8_t CursorColumn() const;
  uint8_t CursorRow() const;
  uint8_t CursorStart() const;  // CH as the BIOS keeps it (bits 5-6 included)
  uint8_t CursorEnd() const;    // CL
  // The 6845 of the MDA and CGA shows no cursor when start bits 6-5 are 01b
  // (bit 6 set is a blink mode there, still visible) and wraps a start line
  // below the end line into a two-part cursor. The EGA and VGA hide it with
  // bit 5 alone, and the VGA also draws nothing when start > end.
  bool CursorVisible() const;
  // Bumps on every real change of a cell, the cursor or the mode.
  uint64_t Generation() const { return generation_; }
  // What the machine was in before the program ran (a test hook): sets the
  // mode like INT 10h AH=00h, if the adapter has it.
  void SetStartMode(uint8_t mode);

  // ---- BIOS face (the seam functions call these)
  uint8_t GetMode() const { return mode_; }                 // AH=0Fh: AL
  void SetMode(uint8_t mode);                               // AH=00h
  uint8_t ReadDisplayCombination(uint8_t* active) const;    // AX=1A00h
  void Load8x8Font();                                       // AX=1112h BL=00h
  uint16_t ReadCursorShape() const;                         // AH=03h: CX
  uint16_t ReadCursorPosition() const;                      // AH=03h: DX
  void SetCursorShape(uint8_t startLine, uint8_t endLine);  // AH=01h
  void SetCursorPosition(uint8_t column, uint8_t row);      // AH=02h BH=0
  void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right,
                uint8_t bottom);   // AH=06h
  uint16_t EquipmentWord() const;  // INT 11h

  // Text memory, by segment and cell index. Only the active segment's cells
  // of the current screen exist; anything else reads 0 and ignores writes.
  // Inline: the program moves every cell of a window through these.
  uint16_t ReadCell(uint16_t segment, uint16_t index) const {
    if (segment != segment_ || index >= cellCount_) return 0;
    return cells_[index];
  }
  void WriteCell(uint16_t segment, uint16_t index, uint16_t cell) {
    if (segment != segment_ || index >= cellCount_) return;
    Put(index, cell);
  }
  // The whole text memory, row by row (Rows() times kColumns cells), for a
  // copy in one run.
  const uint16_t* Cells() const { return cells_.data(); }

 private:
  bool Supports(uint8_t mode) const;
  void Put(size_t index, uint16_t cell) {
    if (cells_[index] == cell) return;
    cells_[index] = cell;
    Changed();
  }
  void StoreCursor(uint8_t column, uint8_t row);
  void StoreShape(uint8_t startLine, uint8_t endLine);
  void StoreLayout();
  void Changed() { ++generation_; }

  Adapter adapter_;
  uint8_t* bda_;
  uint8_t mode_ = 3;
  uint8_t rows_ = 25;
  uint8_t charHeight_ = 16;
  // What every cell access looks at first, next to the cells themselves.
  uint16_t segment_ = kColourSegment;  // of mode_
  uint16_t cellCount_ = 0;             // kColumns * rows_
  uint64_t generation_ = 0;
  // Room for the longest screen; past cellCount_ the cells are not there.
  std::array<uint16_t, kColumns * kMaxRows> cells_{};
};

}  // namespace sim

#endif
