// The BIOS keyboard services (INT 16h, the original functions 00h to 02h:
// the tester knows the keystroke codes of the standard keyboard).
#include "platform/dos/bios_keyboard.h"
#include "platform/platform.h"

namespace Platform {

bool BiosKeyAvailable() { return dos::Int16KeyWaiting(); }

uint16_t BiosReadKey() { return dos::Int16(0x0000); }

uint8_t BiosShiftFlags() { return static_cast<uint8_t>(dos::Int16(0x0200) & 0xFF); }

}  // namespace Platform
