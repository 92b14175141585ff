// The BIOS keyboard services (INT 16h, the original functions 00h to 02h:
// the tester knows the keystroke codes of the standard keyboard).
#include "platform/platform.h"

namespace Platform {

bool BiosKeyAvailable() {
  uint8_t waiting;
  asm volatile("movb $0x01, %%ah\n\tint $0x16\n\tsetnz %0"
               : "=q"(waiting)
               :
               : "eax", "memory", "cc");
  return waiting != 0;
}

uint16_t BiosReadKey() {
  uint16_t key;
  asm volatile("int $0x16" : "=a"(key) : "a"(static_cast<uint16_t>(0x0000)) : "memory", "cc");
  return key;
}

uint8_t BiosShiftFlags() {
  uint16_t ax;
  asm volatile("int $0x16" : "=a"(ax) : "a"(static_cast<uint16_t>(0x0200)) : "memory", "cc");
  return static_cast<uint8_t>(ax & 0xFF);
}

}  // namespace Platform
