#include "platform/dos/dos_text.h"

namespace dos {

namespace {

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

constexpr uint8_t kCtrlZ = 0x1A;

// Offset just past the empty string that ends the variables, or `size`.
uint16_t EndOfVariables(BlockByte at, uint16_t size) {
  uint16_t i = 0;
  while (i < size) {
    if (at(i) == 0) return static_cast<uint16_t>(i + 1);  // an empty block
    while (i < size && at(i) != 0) ++i;
    ++i;
  }
  return size;
}

}  // namespace

bool FindVariable(BlockByte at, uint16_t size, const ShortString& name, ShortString& value) {
  value.Length = 0;
  if (name.Length == 0) return false;
  uint16_t i = 0;
  while (i < size && at(i) != 0) {
    uint16_t start = i;
    uint8_t n = 0;
    while (n < name.Length && i < size && Upper(at(i)) == Upper(name[n])) {
      ++i;
      ++n;
    }
    if (n == name.Length && i < size && at(i) == '=') {
      ++i;
      while (i < size && at(i) != 0 && value.Length < 255) value.Chars[value.Length++] = at(i++);
      return true;
    }
    i = start;
    while (i < size && at(i) != 0) ++i;
    ++i;
  }
  return false;
}

void ProgramPathIn(BlockByte at, uint16_t size, ShortString& path) {
  path.Length = 0;
  uint16_t i = EndOfVariables(at, size);
  if (i + 2 > size) return;
  uint16_t count = static_cast<uint16_t>(at(i) | (at(static_cast<uint16_t>(i + 1)) << 8));
  if (count == 0) return;
  i = static_cast<uint16_t>(i + 2);
  while (i < size && at(i) != 0 && path.Length < 255) path.Chars[path.Length++] = at(i++);
}

uint8_t TailWordCount(const uint8_t* tail, uint8_t length) {
  uint8_t count = 0;
  bool inWord = false;
  for (uint8_t i = 0; i < length; ++i) {
    const bool blank = tail[i] <= 0x20;
    if (!blank && !inWord) ++count;
    inWord = !blank;
  }
  return count;
}

void TailWord(const uint8_t* tail, uint8_t length, uint8_t number, ShortString& word) {
  word.Length = 0;
  uint8_t count = 0;
  bool inWord = false;
  for (uint8_t i = 0; i < length; ++i) {
    const bool blank = tail[i] <= 0x20;
    if (!blank && !inWord) ++count;
    inWord = !blank;
    if (inWord && count == number) word.Chars[word.Length++] = tail[i];
  }
}

void ReaderStart(TextReader& reader, int16_t handle) {
  reader.Handle = handle;
  reader.Fill = 0;
  reader.Position = 0;
  reader.Drained = false;
}

namespace {

// The next byte without taking it; -1 at the end of the file.
int Peek(TextReader& r, FileRead fill) {
  if (r.Position == r.Fill) {
    if (r.Drained) return -1;
    r.Position = 0;
    r.Fill = fill(r.Handle, r.Buffer, kTextBufferSize);
    if (r.Fill == 0) {
      r.Drained = true;
      return -1;
    }
  }
  return r.Buffer[r.Position];
}

}  // namespace

void ReaderLine(TextReader& r, FileRead fill, ShortString& line) {
  line.Length = 0;
  for (;;) {
    const int c = Peek(r, fill);
    if (c < 0 || c == kCtrlZ) return;
    ++r.Position;
    if (c == '\r') {
      if (Peek(r, fill) == '\n') ++r.Position;
      return;
    }
    if (c == '\n') return;
    if (line.Length < 255) line.Chars[line.Length++] = static_cast<uint8_t>(c);
  }
}

bool ReaderAtEnd(TextReader& r, FileRead fill) {
  const int c = Peek(r, fill);
  return c < 0 || c == kCtrlZ;
}

}  // namespace dos
