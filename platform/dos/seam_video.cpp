// BIOS video and equipment services and the text video memory on a real
// PC. Some BIOSes destroy BP in INT 10h (the scroll functions): it is saved
// around every call, since GCC may keep a frame in it.
#include "platform/dos/dos_runtime.h"
#include "platform/platform.h"

namespace {

struct VideoRegs {
  uint16_t ax, bx, cx, dx;
};

void Int10(VideoRegs& r) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory", "cc", "esi", "edi");
}

uint16_t Pair(uint8_t high, uint8_t low) { return static_cast<uint16_t>((high << 8) | low); }

}  // namespace

namespace Platform {

uint8_t BiosGetVideoMode() {
  VideoRegs r{0x0F00, 0, 0, 0};
  Int10(r);
  return static_cast<uint8_t>(r.ax & 0xFF);
}

void BiosSetVideoMode(uint8_t mode) {
  VideoRegs r{mode, 0, 0, 0};
  Int10(r);
}

uint8_t BiosReadDisplayCombination(uint8_t* active) {
  VideoRegs r{0x1A00, 0, 0, 0};
  Int10(r);
  if (active != nullptr) *active = static_cast<uint8_t>(r.bx & 0xFF);
  return static_cast<uint8_t>(r.ax & 0xFF);
}

void BiosLoad8x8Font() {
  VideoRegs r{0x1112, 0, 0, 0};
  Int10(r);
}

uint16_t BiosReadCursorShape() {
  VideoRegs r{0x0300, 0, 0, 0};
  Int10(r);
  return r.cx;
}

uint16_t BiosReadCursorPosition() {
  VideoRegs r{0x0300, 0, 0, 0};
  Int10(r);
  return r.dx;
}

void BiosSetCursorShape(uint8_t startLine, uint8_t endLine) {
  VideoRegs r{0x0100, 0, Pair(startLine, endLine), 0};
  Int10(r);
}

void BiosSetCursorPosition(uint8_t column, uint8_t row) {
  VideoRegs r{0x0200, 0, 0, Pair(row, column)};
  Int10(r);
}

void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right,
                  uint8_t bottom) {
  VideoRegs r{Pair(0x06, lines), Pair(attribute, 0), Pair(top, left), Pair(bottom, right)};
  Int10(r);
}

uint16_t BiosEquipmentWord() {
  uint16_t word;
  asm volatile("int $0x11" : "=a"(word) : : "memory", "cc");
  return word;
}

// GS is loaded and used in one statement: nothing else in the program
// touches it, but an interrupt entry saves and restores it all the same.
uint16_t ReadScreenCell(uint16_t segment, uint16_t index) {
  uint16_t cell;
  asm volatile("movw %w1, %%gs\n\tmovw %%gs:(%k2), %0"
               : "=r"(cell)
               : "r"(segment), "r"(static_cast<uint32_t>(index) * 2u)
               : "memory");
  return cell;
}

void WriteScreenCell(uint16_t segment, uint16_t index, uint16_t cell) {
  asm volatile("movw %w0, %%gs\n\tmovw %w1, %%gs:(%k2)"
               :
               : "r"(segment), "r"(cell), "r"(static_cast<uint32_t>(index) * 2u)
               : "memory");
}

}  // namespace Platform

namespace dos {

// Mode 7 is the monochrome adapter's, at B000h; every colour text mode is
// at B800h. The EGA and VGA BIOS keep the last row's number at 0040:0084.
uint16_t ScreenSegment() { return Platform::BiosGetVideoMode() == 7 ? 0xB000 : 0xB800; }

// An older adapter leaves that byte 0 (or anything): 25 rows then.
uint8_t ScreenRows() {
  uint8_t last = FarByte(0x0040, 0x0084);
  return (last >= 24 && last < 50) ? static_cast<uint8_t>(last + 1) : 25;
}

}  // namespace dos
