// The BIOS keyboard services (INT 16h, the original functions 00h to 02h),
// shared by the seam and by the test build's scripted keyboard, which falls
// back on them once its script has ended.
#ifndef KORVALIS_PLATFORM_DOS_BIOS_KEYBOARD_H
#define KORVALIS_PLATFORM_DOS_BIOS_KEYBOARD_H

#include <stdint.h>

namespace dos {

// AH=01h: ZF clear when a keystroke waits (it stays in the buffer).
inline bool Int16KeyWaiting() {
  uint8_t waiting;
  asm volatile("movb $0x01, %%ah\n\tint $0x16\n\tsetnz %0"
               : "=q"(waiting)
               :
               : "eax", "memory", "cc");
  return waiting != 0;
}

// Any other function: AX in, AX out (AH=00h: the keystroke; AH=02h: AL is
// the shift-state byte).
inline uint16_t Int16(uint16_t ax) {
  asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
  return ax;
}

}  // namespace dos

#endif
