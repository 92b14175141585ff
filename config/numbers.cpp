#include "config/numbers.h"

namespace {

// Texts of this length or more are refused before any digit is looked at.
const uint8_t kNumberTextLimit = 33;

uint8_t UpperCase(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}

// Characters first..first+count-1 of `text` as a text of their own.
void Slice(const ShortString& text, uint8_t first, uint8_t count, ShortString& part) {
  part.Length = count;
  for (uint8_t i = 0; i < count; ++i) part.Chars[i] = text.Chars[first + i];
}

// The value of one hexadecimal digit, or 16 for any other character.
uint8_t HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  c = UpperCase(c);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 16;
}

// Hexadecimal digits chars[first..length) into 32 bits.
bool HexDigits(const ShortString& text, uint8_t first, uint32_t& value) {
  if (first >= text.Length) return false;
  uint32_t result = 0;
  for (uint8_t i = first; i < text.Length; ++i) {
    const uint8_t digit = HexDigitValue(text.Chars[i]);
    if (digit > 15) return false;
    if ((result & 0xF0000000u) != 0) return false;
    result = (result << 4) | digit;
  }
  value = result;
  return true;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

bool ParseBinary(const ShortString& digits, uint32_t& value) {
  if (digits.Length == 0) return false;
  uint32_t result = 0;
  for (uint8_t i = 0; i < digits.Length; ++i) {
    const uint8_t c = digits.Chars[i];
    if (c != '0' && c != '1') return false;
    if ((result & 0x80000000u) != 0) return false;
    result = (result << 1) | static_cast<uint32_t>(c - '0');
  }
  value = result;
  return true;
}

bool ParseHex(const ShortString& digits, uint32_t& value) { return HexDigits(digits, 0, value); }

bool ParseDecimal(const ShortString& text, int32_t& value) {
  uint8_t i = 0;
  while (i < text.Length && text.Chars[i] == ' ') ++i;
  bool negative = false;
  if (i < text.Length && (text.Chars[i] == '+' || text.Chars[i] == '-')) {
    negative = text.Chars[i] == '-';
    ++i;
  }
  uint32_t magnitude = 0;
  if (i < text.Length && text.Chars[i] == '$') {
    // "$" digits are a 32-bit pattern, as the hexadecimal converter reads them.
    if (!HexDigits(text, static_cast<uint8_t>(i + 1), magnitude)) return false;
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
  }
  if (i >= text.Length) return false;
  // The largest magnitude is 2^31 for a negative number, 2^31 - 1 otherwise.
  const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  for (; i < text.Length; ++i) {
    const uint8_t c = text.Chars[i];
    if (c < '0' || c > '9') return false;
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

bool ParseNumber(const ShortString& text, int32_t& value) {
  if (text.Length == 0 || text.Length >= kNumberTextLimit) return false;
  enum Radix { Binary, Hexadecimal, Decimal };
  Radix radix = Decimal;
  ShortString digits;
  const uint8_t first = UpperCase(text.Chars[0]);
  const uint8_t last = UpperCase(text.Chars[text.Length - 1]);
  if (first == '%' || first == 'B' || first == '$' || first == 'H' || first == '#' ||
      first == 'D') {
    radix = (first == '%' || first == 'B')   ? Binary
            : (first == '$' || first == 'H') ? Hexadecimal
                                             : Decimal;
    Slice(text, 1, static_cast<uint8_t>(text.Length - 1), digits);
  } else if (last == 'B' || last == 'H' || last == 'D') {
    radix = last == 'B' ? Binary : last == 'H' ? Hexadecimal : Decimal;
    Slice(text, 0, static_cast<uint8_t>(text.Length - 1), digits);
  } else {
    Slice(text, 0, text.Length, digits);
  }
  uint32_t bits = 0;
  switch (radix) {
    case Binary:
      if (!ParseBinary(digits, bits)) return false;
      break;
    case Hexadecimal:
      if (!ParseHex(digits, bits)) return false;
      break;
    case Decimal:
      return ParseDecimal(digits, value);
  }
  value = static_cast<int32_t>(bits);
  return true;
}

ShortString HexWord(uint16_t value) {
  ShortString text;
  text.Length = 4;
  for (uint8_t i = 0; i < 4; ++i) {
    text.Chars[i] = static_cast<uint8_t>(kHexDigits[(value >> (12 - 4 * i)) & 0xF]);
  }
  return text;
}

ShortString NumberText(int32_t value, uint8_t width) {
  // Digits are produced backwards into a scratch buffer; a 32-bit value has
  // at most 10 digits and a sign.
  uint8_t scratch[11];
  uint8_t count = 0;
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    scratch[count++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) scratch[count++] = '-';
  ShortString text;
  text.Length = 0;
  for (uint8_t pad = count; pad < width; ++pad) text.Chars[text.Length++] = ' ';
  while (count > 0) text.Chars[text.Length++] = scratch[--count];
  return text;
}
