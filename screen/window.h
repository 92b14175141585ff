// A window of the stack and the descriptor it is created from.
#ifndef KORVALIS_SCREEN_WINDOW_H
#define KORVALIS_SCREEN_WINDOW_H

#include <stdint.h>

#include "platform/short_string.h"
#include "screen/video.h"

// A window title: a length-prefixed string of at most 16 characters.
struct TitleString {
  static constexpr uint8_t kCapacity = 16;
  uint8_t Length;
  uint8_t Chars[kCapacity];
};

// Builds a title from a NUL-terminated text, cut at 16 characters; usable
// in constant initialisers.
constexpr TitleString MakeTitle(const char* text) {
  TitleString t{};
  uint8_t n = 0;
  while (n < TitleString::kCapacity && text[n] != 0) {
    t.Chars[n] = static_cast<uint8_t>(text[n]);
    ++n;
  }
  t.Length = n;
  return t;
}

// Replaces the title by the first 16 characters of s.
inline void AssignTitle(TitleString& title, const ShortString& s) {
  uint8_t n = s.Length < TitleString::kCapacity ? s.Length : TitleString::kCapacity;
  for (uint8_t i = 0; i < n; ++i) title.Chars[i] = s.Chars[i];
  title.Length = n;
}

struct Window {
  // Flags bits.
  static constexpr uint8_t Framed = 0x01;         // frame and title are drawn
  static constexpr uint8_t CursorVisible = 0x02;  // cursor shown while active

  TitleString Title;
  uint8_t Flags;
  uint8_t X;      // screen column of the left edge
  uint8_t Y;      // desktop row of the top edge (screen row Y + 1)
  uint8_t Width;  // outer size, frame included
  uint8_t Height;
  uint8_t CursorX;  // hardware cursor, relative to the top-left corner
  uint8_t CursorY;
  int8_t Level;         // never below a window of lower level
  uint8_t Number;       // activation number shown in the title; 255 = none
  Cell* SaveBuffer;     // Width x Height cells, row by row: what lies under
  uint16_t CoverCount;  // windows from FirstCover up that may cover this one
  Window* FirstCover;   // lowest window above that intersects this one
  Window* Below;
  Window* Above;
};

const uint8_t kNoWindowNumber = 255;

struct WindowSpec {
  TitleString Title;
  uint8_t X;
  uint8_t Y;
  uint8_t Width;
  uint8_t Height;
  uint8_t Number;  // 255 = none
  int8_t Level;
  bool AtLevelBottom;  // below the other windows of its level, else above
  bool Activate;       // activate as soon as it exists
};

#endif
