// Arbitrary bytes as option lines: the first byte chooses the context and
// what the UART probe sees, the rest is cut into lines at every LF (at most
// 255 characters each, as the text file reader hands them over).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "config/options.h"
#include "config/settings.h"
#include "tests/fuzz/fake_seam.h"
#include "tests/fuzz/settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  FakeLineStatus[0] = (flags & 0x10) ? 0x20 : 0x60;
  FakeLineStatus[1] = (flags & 0x20) ? 0x62 : 0x60;
  Settings.DisplayType = 0;
  Settings.BlackWhite = false;
  SetDefaultSettings();
  LoadContext context{(flags & 1) != 0, 0, 0, 0, false};
  FakeSeamReset();

  size_t i = 1;
  uint16_t lines = 0;
  while (i < size && !context.StopLoading) {
    ShortString line;
    line.Length = 0;
    while (i < size && data[i] != '\n') {
      if (line.Length < 255) line.Chars[line.Length++] = data[i];
      ++i;
    }
    ++i;
    ProcessOptionLine(line, context);
    ++lines;
    if (context.LineNumber != lines) abort();
    if (context.OptionInLine > context.OptionCount) abort();
    CheckSettings();
  }
  // An error is one line and stops the loading; no error, no line.
  if (FakeLinesWritten != (context.StopLoading ? 1u : 0u)) abort();
  return 0;
}
