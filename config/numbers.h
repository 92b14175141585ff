// Numbers as the options write them, and numbers as the screen shows them.
#ifndef KORVALIS_CONFIG_NUMBERS_H
#define KORVALIS_CONFIG_NUMBERS_H

#include <stdint.h>

#include "platform/short_string.h"

// A number with an optional radix mark: a prefix "%" or "B" (binary), "$" or
// "H" (hexadecimal), "#" or "D" (decimal) for the rest of the text, else a
// suffix "B", "H" or "D" for the text before it, else decimal; a prefix wins
// over a suffix. Empty texts and texts of 33 characters or more fail.
bool ParseNumber(const ShortString& text, int32_t& value);
// Binary digits into 32 bits; a 1 shifted out of bit 31 fails.
bool ParseBinary(const ShortString& digits, uint32_t& value);
// Hexadecimal digits (either case) into 32 bits; more than 32 bits fail.
bool ParseHex(const ShortString& digits, uint32_t& value);
// Signed 32-bit decimal: leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits.
bool ParseDecimal(const ShortString& text, int32_t& value);

// A 16-bit value as exactly four upper-case hexadecimal digits (03F8).
ShortString HexWord(uint16_t value);
// A signed value in decimal, right-aligned with blanks to at least `width`
// characters, never cut; width 0 gives the bare digits.
ShortString NumberText(int32_t value, uint8_t width);

#endif
