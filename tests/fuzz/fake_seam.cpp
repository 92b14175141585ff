// The few seam operations the configuration code calls, for the fuzz
// targets: no simulated PC, nothing that could hide a fault of the loader.
// Every UART reads as present unless the target says otherwise; standard
// output is counted and dropped.
#include "tests/fuzz/fake_seam.h"

#include <stdlib.h>

#include "platform/platform.h"

uint8_t FakeLineStatus[2] = {0x60, 0x60};
unsigned FakeLinesWritten;
static unsigned lineStatusReads;

void FakeSeamReset() {
  lineStatusReads = 0;
  FakeLinesWritten = 0;
}

namespace Platform {

uint8_t PortIn(uint16_t port) {
  if ((port & 7) != 5) abort();  // the probe reads nothing but LSR
  return FakeLineStatus[lineStatusReads++ & 1];
}

void PortOut(uint16_t, uint8_t) { abort(); }

void WriteLine(const ShortString& line) {
  if (line.Length == 0) abort();
  ++FakeLinesWritten;
}

// No configuration file, no program path, no environment, no parameters.
bool OpenTextFile(const ShortString&, TextFile&) { return false; }
void ReadTextLine(TextFile&, ShortString& line) { line.Length = 0; }
bool TextFileAtEnd(TextFile&) { return true; }
void CloseTextFile(TextFile&) {}
void ProgramPath(ShortString& path) { path.Length = 0; }
void GetEnvironment(const ShortString&, ShortString& value) { value.Length = 0; }
void SearchPath(const ShortString&, const ShortString&, ShortString& found) { found.Length = 0; }
uint8_t ParameterCount() { return 0; }
void Parameter(uint8_t, ShortString& parameter) { parameter.Length = 0; }

}  // namespace Platform
