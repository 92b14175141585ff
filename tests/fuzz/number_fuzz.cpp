// Arbitrary bytes as a number and as a parameter list.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "config/numbers.h"
#include "config/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShortString text;
  text.Length = static_cast<uint8_t>(size > 255 ? 255 : size);
  for (uint8_t i = 0; i < text.Length; ++i) text.Chars[i] = data[i];

  int32_t value = 0;
  if (ParseNumber(text, value)) {
    if (text.Length == 0 || text.Length > 32) abort();
    // Whatever was read, its decimal text reads back as the same value.
    int32_t again = 0;
    if (!ParseNumber(NumberText(value, 0), again) || again != value) abort();
    ShortString hex;
    hex.Length = 0;
    AppendChar(hex, '$');
    Append(hex, HexWord(static_cast<uint16_t>(value)));
    if (!ParseNumber(hex, again) || again != (value & 0xFFFF)) abort();
  }
  uint32_t bits = 0;
  ParseBinary(text, bits);
  ParseHex(text, bits);

  for (uint8_t k = 0; k <= 12; ++k) {
    uint16_t element = 0;
    if (GetParameter(text, k, 1234, element) && k == 0) abort();
  }
  return 0;
}
