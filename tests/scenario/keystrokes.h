// BIOS keystroke words (scan code high, character low) and shift flags
// that the whole-program tests type.
#ifndef KORVALIS_TESTS_SCENARIO_KEYSTROKES_H
#define KORVALIS_TESTS_SCENARIO_KEYSTROKES_H

#include <stdint.h>

namespace korvalis_test {

// BIOS shift flags.
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;

inline constexpr uint16_t kKeyUp = 0x4800, kKeyDown = 0x5000, kKeyLeft = 0x4B00, kKeyRight = 0x4D00,
                          kKeyHome = 0x4700, kKeyEnd = 0x4F00, kKeyPgUp = 0x4900, kKeyPgDn = 0x5100,
                          kKeyCtrlPgUp = 0x8400, kKeyCtrlPgDn = 0x7600, kKeyEnter = 0x1C0D,
                          kKeyEsc = 0x011B, kKeyF1 = 0x3B00, kKeyF2 = 0x3C00, kKeyF3 = 0x3D00,
                          kKeyAltF3 = 0x6A00, kKeyAltX = 0x2D00, kKeyMenuX = 0x2D78, kKeyO = 0x186F;

// Alt and a digit: Alt+0 is scan 81h, Alt+1..9 are 78h..80h.
inline constexpr uint16_t AltDigit(int n) {
  return static_cast<uint16_t>((n == 0 ? 0x81 : 0x77 + n) << 8);
}

// Alt and a window's hot key: 0..9, then A..G (scan codes of A S D F G on
// the keyboard's middle row, B and C below and E above).
inline constexpr uint8_t kHotLetterScans[7] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22};
inline constexpr uint16_t AltWindowKey(int number) {
  return number <= 9 ? AltDigit(number) : static_cast<uint16_t>(kHotLetterScans[number - 10] << 8);
}

}  // namespace korvalis_test

#endif
