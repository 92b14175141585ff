#include "platform/sim/video_bios.h"

#include <algorithm>

namespace sim {
namespace {

// Offsets of the video BIOS's variables in the data area at 0040:0000.
constexpr size_t kEquipment = 0x10;
constexpr size_t kMode = 0x49;
constexpr size_t kColumnCount = 0x4A;
constexpr size_t kPageSize = 0x4C;
constexpr size_t kPageOffset = 0x4E;
constexpr size_t kCursorColumn = 0x50;
constexpr size_t kCursorRow = 0x51;
constexpr size_t kCursorEndLine = 0x60;
constexpr size_t kCursorStartLine = 0x61;
constexpr size_t kActivePage = 0x62;
constexpr size_t kCrtcBase = 0x63;
constexpr size_t kRowsMinusOne = 0x84;
constexpr size_t kCharHeight = 0x85;

// Equipment word bits 4-5, the initial video mode: 11b 80x25 monochrome,
// 10b 80x25 colour. Bit 0: a diskette drive is fitted.
constexpr uint16_t kEquipmentMono = 0x0030;
constexpr uint16_t kEquipmentColour = 0x0020;
constexpr uint16_t kEquipmentDiskette = 0x0001;

constexpr uint16_t kBlank = 0x0720;  // space, light grey on black

constexpr uint8_t kCursorHidden = 0x20;  // start line bit 5
constexpr uint8_t kCursorLines = 0x1F;

bool IsColourText(uint8_t mode) { return mode == 2 || mode == 3; }

void PutWord(uint8_t* bda, size_t offset, uint16_t value) {
  bda[offset] = static_cast<uint8_t>(value);
  bda[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(const uint8_t* bda, size_t offset) {
  return static_cast<uint16_t>(bda[offset] | (bda[offset + 1] << 8));
}

}  // namespace

VideoBios::VideoBios(Adapter adapter, uint8_t* biosDataArea)
    : adapter_(adapter), bda_(biosDataArea) {
  const uint16_t video = adapter == Adapter::Mda ? kEquipmentMono : kEquipmentColour;
  PutWord(
      bda_, kEquipment,
      static_cast<uint16_t>((GetWord(bda_, kEquipment) & ~0x0030u) | video | kEquipmentDiskette));
  SetMode(adapter == Adapter::Mda ? 7 : 3);
  generation_ = 0;
}

bool VideoBios::Supports(uint8_t mode) const {
  switch (adapter_) {
    case Adapter::Mda:
      return mode == 7;
    case Adapter::Cga:
    case Adapter::Ega:
      return IsColourText(mode);
    case Adapter::Vga:
      return mode == 7 || IsColourText(mode);
  }
  return false;
}

uint16_t VideoBios::Cell(uint8_t column, uint8_t row) const {
  if (column >= kColumns || row >= rows_) return 0;
  return cells_[static_cast<size_t>(row) * kColumns + column];
}

std::string VideoBios::RowText(uint8_t row) const {
  std::string text;
  if (row >= rows_) return text;
  for (uint8_t column = 0; column < kColumns; ++column) {
    text.push_back(static_cast<char>(Cell(column, row) & 0xFF));
  }
  return text;
}

uint8_t VideoBios::CursorColumn() const { return bda_[kCursorColumn]; }
uint8_t VideoBios::CursorRow() const { return bda_[kCursorRow]; }
uint8_t VideoBios::CursorStart() const { return bda_[kCursorStartLine]; }
uint8_t VideoBios::CursorEnd() const { return bda_[kCursorEndLine]; }

bool VideoBios::CursorVisible() const {
  const uint8_t start = CursorStart();
  const uint8_t end = CursorEnd();
  switch (adapter_) {
    case Adapter::Mda:
    case Adapter::Cga:
      return (start & 0x60) != kCursorHidden;
    case Adapter::Ega:
      return (start & kCursorHidden) == 0;
    case Adapter::Vga:
      return (start & kCursorHidden) == 0 && (start & kCursorLines) <= (end & kCursorLines);
  }
  return false;
}

void VideoBios::SetStartMode(uint8_t mode) { SetMode(mode); }

void VideoBios::SetMode(uint8_t mode) {
  if (!Supports(mode)) return;
  mode_ = mode;
  rows_ = 25;
  if (mode == 7) {
    charHeight_ = 14;
  } else {
    charHeight_ = adapter_ == Adapter::Vga ? 16 : adapter_ == Adapter::Ega ? 14 : 8;
  }
  // Setting a mode clears the whole text memory, homes the cursor of every
  // page and gives the mode's default cursor: lines 11-12 of the 14-line
  // monochrome cell, 6-7 of the 8-line colour cell (the EGA and VGA BIOS
  // keep that CGA-style shape and scale it themselves).
  segment_ = mode == 7 ? kMonoSegment : kColourSegment;
  cellCount_ = static_cast<uint16_t>(kColumns * rows_);
  std::fill_n(cells_.begin(), cellCount_, kBlank);
  bda_[kMode] = mode;
  bda_[kActivePage] = 0;
  PutWord(bda_, kPageOffset, 0);
  PutWord(bda_, kCrtcBase, mode == 7 ? 0x3B4 : 0x3D4);
  for (size_t page = 0; page < 8; ++page) {
    PutWord(bda_, kCursorColumn + 2 * page, 0);
  }
  if (mode == 7) {
    StoreShape(0x0B, 0x0C);
  } else {
    StoreShape(0x06, 0x07);
  }
  StoreLayout();
  Changed();
}

void VideoBios::StoreLayout() {
  PutWord(bda_, kColumnCount, kColumns);
  // The BIOS rounds a 25-row page up to 4 KiB; longer screens get their size.
  const uint16_t bytes = static_cast<uint16_t>(kColumns * 2 * rows_);
  PutWord(bda_, kPageSize, rows_ == 25 ? 0x1000 : bytes);
  // Only an EGA or VGA BIOS keeps the row count and character height.
  if (adapter_ == Adapter::Ega || adapter_ == Adapter::Vga) {
    bda_[kRowsMinusOne] = static_cast<uint8_t>(rows_ - 1);
    PutWord(bda_, kCharHeight, charHeight_);
  }
}

uint8_t VideoBios::ReadDisplayCombination(uint8_t* active) const {
  // AX=1A00h: only a VGA BIOS knows it; older ones return with AL untouched.
  if (adapter_ != Adapter::Vga) return 0x00;
  if (active != nullptr) *active = 0x08;  // VGA with an analogue colour display
  return 0x1A;
}

void VideoBios::Load8x8Font() {
  // The 8x8 ROM font on the 350-line EGA gives 43 rows, on the 400-line VGA
  // 50; the BIOS reprograms the CRTC for the current colour text mode and
  // keeps the text memory as it is.
  if (!IsColourText(mode_)) return;
  uint8_t rows = 0;
  if (adapter_ == Adapter::Ega) rows = 43;
  if (adapter_ == Adapter::Vga) rows = 50;
  if (rows == 0 || rows == rows_) return;
  // The rows that come into view are blank.
  const uint16_t before = cellCount_;
  rows_ = rows;
  charHeight_ = 8;
  cellCount_ = static_cast<uint16_t>(kColumns * rows_);
  std::fill(cells_.begin() + before, cells_.begin() + cellCount_, kBlank);
  StoreLayout();
  Changed();
}

uint16_t VideoBios::ReadCursorShape() const {
  return static_cast<uint16_t>((CursorStart() << 8) | CursorEnd());
}

uint16_t VideoBios::ReadCursorPosition() const {
  return static_cast<uint16_t>((CursorRow() << 8) | CursorColumn());
}

void VideoBios::StoreShape(uint8_t startLine, uint8_t endLine) {
  bda_[kCursorStartLine] = startLine;
  bda_[kCursorEndLine] = endLine;
}

void VideoBios::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  if (startLine == CursorStart() && endLine == CursorEnd()) return;
  StoreShape(startLine, endLine);
  Changed();
}

void VideoBios::StoreCursor(uint8_t column, uint8_t row) {
  bda_[kCursorColumn] = column;
  bda_[kCursorRow] = row;
}

void VideoBios::SetCursorPosition(uint8_t column, uint8_t row) {
  // The BIOS does not check the position: a cursor off the screen is simply
  // not seen.
  if (column == CursorColumn() && row == CursorRow()) return;
  StoreCursor(column, row);
  Changed();
}

void VideoBios::ScrollUp(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right,
                         uint8_t bottom) {
  // Corners past the screen are pulled back to its edge; an empty rectangle
  // does nothing.
  if (right >= kColumns) right = kColumns - 1;
  if (bottom >= rows_) bottom = static_cast<uint8_t>(rows_ - 1);
  if (left > right || top > bottom) return;
  const unsigned height = bottom - top + 1u;
  // AL = 0, or more lines than the window holds, blanks the whole window.
  const unsigned shift = (lines == 0 || lines >= height) ? height : lines;
  const uint16_t blank = static_cast<uint16_t>((attribute << 8) | 0x20);
  for (unsigned row = top; row <= bottom; ++row) {
    const unsigned from = row + shift;
    for (unsigned column = left; column <= right; ++column) {
      const uint16_t cell = from <= bottom ? cells_[from * kColumns + column] : blank;
      Put(row * kColumns + column, cell);
    }
  }
}

uint16_t VideoBios::EquipmentWord() const { return GetWord(bda_, kEquipment); }

}  // namespace sim
