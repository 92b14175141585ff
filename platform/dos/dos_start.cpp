// The C++ side of the start-up: the program's memory and hooks, then its
// body. Also the four memory helpers GCC's code calls.
#include <stddef.h>
#include <stdint.h>

#include "platform/dos/dos_runtime.h"
#include "platform/platform.h"

namespace dos {
void StartProcess(bool flatData);
}

// The program's body: the tester, or one of the test tools.
void DosProgramMain();

extern "C" [[noreturn]] void DosStart() {
  const bool flatData = DosEnterFlatData() != 0;
  dos::StartProcess(flatData);
  // Ctrl-Break inside a DOS service would otherwise end the program with
  // the vectors still taken. DOS puts the vector back from the PSP at exit.
  Platform::SetVector(0x23, (static_cast<Platform::Vector>(dos::CodeSegment()) << 16) |
                                static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&DosBreakEntry)));
  DosProgramMain();
  Platform::Exit(0);
}

// Built with -fno-builtin and without loop-to-call transformations, so these
// loops never become calls to themselves.
extern "C" {

void* memcpy(void* to, const void* from, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint8_t* s = static_cast<const uint8_t*>(from);
  while (n-- != 0) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint8_t* s = static_cast<const uint8_t*>(from);
  if (d < s) {
    while (n-- != 0) *d++ = *s++;
  } else {
    d += n;
    s += n;
    while (n-- != 0) *--d = *--s;
  }
  return to;
}

void* memset(void* to, int value, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(to);
  while (n-- != 0) *d++ = static_cast<uint8_t>(value);
  return to;
}

int memcmp(const void* a, const void* b, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(a);
  const uint8_t* q = static_cast<const uint8_t*>(b);
  for (; n != 0; --n, ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
