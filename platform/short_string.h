// The system's texts: length-prefixed strings of at most 255 code page 437
// characters, as the classic run-time keeps them. Freestanding: usable from
// the core and from every back end.
#ifndef KORVALIS_PLATFORM_SHORT_STRING_H
#define KORVALIS_PLATFORM_SHORT_STRING_H

#include <stdint.h>

struct ShortString {
  uint8_t Length;
  uint8_t Chars[255];

  uint8_t operator[](uint8_t i) const { return Chars[i]; }
};

// Replaces s by the NUL-terminated text (cut at 255 characters).
inline void Assign(ShortString& s, const char* text) {
  uint8_t n = 0;
  while (n < 255 && text[n] != 0) {
    s.Chars[n] = static_cast<uint8_t>(text[n]);
    ++n;
  }
  s.Length = n;
}

// Appends what fits of the NUL-terminated text.
inline void Append(ShortString& s, const char* text) {
  for (; *text != 0 && s.Length < 255; ++text) {
    s.Chars[s.Length++] = static_cast<uint8_t>(*text);
  }
}

inline void Append(ShortString& s, const ShortString& tail) {
  for (uint8_t i = 0; i < tail.Length && s.Length < 255; ++i) {
    s.Chars[s.Length++] = tail.Chars[i];
  }
}

inline void AppendChar(ShortString& s, uint8_t c) {
  if (s.Length < 255) s.Chars[s.Length++] = c;
}

inline bool Equal(const ShortString& a, const ShortString& b) {
  if (a.Length != b.Length) return false;
  for (uint8_t i = 0; i < a.Length; ++i) {
    if (a.Chars[i] != b.Chars[i]) return false;
  }
  return true;
}

#endif
