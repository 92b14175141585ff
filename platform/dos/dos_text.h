// What the DOS build reads out of DOS's own structures: the environment
// block, the command tail in the PSP and text files by lines. Freestanding
// and free of DOS calls, so the host's unit tests run the same code on
// blocks they build.
#ifndef KORVALIS_PLATFORM_DOS_DOS_TEXT_H
#define KORVALIS_PLATFORM_DOS_DOS_TEXT_H

#include <stdint.h>

#include "platform/short_string.h"

namespace dos {

// The environment block is read a byte at a time: on DOS it lies in another
// segment. `size` bounds every scan (the block's memory size).
typedef uint8_t (*BlockByte)(uint16_t offset);

// NAME=value strings, each NUL-ended, an empty string after the last. Names
// are matched without regard to case. False (value empty) when not set.
bool FindVariable(BlockByte at, uint16_t size, const ShortString& name, ShortString& value);
// DOS 3 and later put a word count (1) and the program's full path after
// the empty string. Empty when it is missing.
void ProgramPathIn(BlockByte at, uint16_t size, ShortString& path);

// The command tail (PSP 80h: length, text) cut at every code 20h or below.
uint8_t TailWordCount(const uint8_t* tail, uint8_t length);
void TailWord(const uint8_t* tail, uint8_t length, uint8_t number, ShortString& word);

// A text file read through a buffer. `fill` reads up to `count` bytes of
// the file into `into` and returns how many it got (0 at the end).
typedef uint16_t (*FileRead)(int16_t handle, uint8_t* into, uint16_t count);

inline constexpr uint16_t kTextBufferSize = 256;

struct TextReader {
  int16_t Handle;
  uint16_t Fill;
  uint16_t Position;
  bool Drained;  // the file gave 0 bytes: nothing comes after Fill
  uint8_t Buffer[kTextBufferSize];
};

void ReaderStart(TextReader& reader, int16_t handle);
// One line: up to CR (a LF right after it is skipped) or a LF alone; a Ctrl-Z
// ends the file and stays where it is. Past 255 characters the line is cut
// and the rest of it skipped.
void ReaderLine(TextReader& reader, FileRead fill, ShortString& line);
bool ReaderAtEnd(TextReader& reader, FileRead fill);

}  // namespace dos

#endif
